# cmake -DIN=FILE -DOUT=FILE -P crlf_text.cmake: copies the text IN to OUT
# with every line ended by CR LF, as the Windows programs a user opens a
# readme with (Notepad before Windows 10 1809, `type`, `more`) expect; the
# source keeps LF, as every other file of the tree.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
