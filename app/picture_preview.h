// The preview of a converted entry's pictures: its ORG files drawn as the
// command draws them (a DBT entry's H file above its L file), in a window
// of their own, modal to the dialog, so that no import or export changes a
// file under it. It scrolls both ways when the pictures are larger than the
// screen, closes with Escape, and writes a PNG file only when the user
// saves one from its menu. Its menu also chooses what is drawn, as the
// command's options do: the vertical scale, a DBT entry's H and L in one
// picture or two, and the lines, a picture's strips at a time.
#ifndef TESSIVAL_APP_PICTURE_PREVIEW_H_
#define TESSIVAL_APP_PICTURE_PREVIEW_H_

#include <windows.h>

#include <string>
#include <vector>

// Shows the pictures of `orgPaths` until the window is closed; the caption
// names the files. False, with `problem` saying why, when they could not be
// drawn (an ORG file gone or unreadable, memory short): no window is shown
// then.
bool ShowPicturePreview(HWND owner, const std::vector<std::string>& orgPaths, std::string& problem);

#endif  // TESSIVAL_APP_PICTURE_PREVIEW_H_
