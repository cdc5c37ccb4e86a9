// The texts the dialog shows at run time (those of the dialog template live
// in tessival.rc), in UTF-8 like every text inside the program.
#ifndef TESSIVAL_APP_DIALOG_TEXTS_H_
#define TESSIVAL_APP_DIALOG_TEXTS_H_

namespace dialog_texts {

// The open dialog: its title, and its one filter as the system wants it
// (shown text, then pattern, each ending in a NUL, the list in a second).
// The pattern offers the batch's input kinds (tests/input_kinds_test.cc
// holds it to the table), in the order the dialog has always shown.
inline constexpr char kImportTitle[] = "导入波形文件";
inline constexpr char kFilterName[] = "波形文件 QUELMAR (*.cab;*.pl1;*.dbt)";
inline constexpr char kFilterPattern[] = "*.cab;*.pl1;*.dbt";

// The caption of every message box of the dialog.
inline constexpr char kErrorCaption[] = "Error";

// After the reason an entry was left as it was: the dialog has no way to
// overrule a refusal, so the user is told how to clear its cause.
inline constexpr char kRefusalAdvice[] =
    "The entry stays unmarked. If a file named above is in the way, move it elsewhere; if the input was "
    "still being written or memory ran short, wait or close other programs. Then import and export again. "
    "The dialog never replaces a file it did not make (tessival-cli -f does).";

// After the reason an entry of no input kind (a name typed into the file
// dialog, which the filter does not hold to) was left as it was.
inline constexpr char kNotAWaveformAdvice[] =
    "The entry stays unmarked. The files that the import dialog's filter offers are converted.";

// Above the text of a file error that ended a batch.
inline constexpr char kBatchStopped[] =
    "The batch was stopped: an ORG file could not be written. The entries after this one were not converted.";
// When memory ran short outside the conversions (they refuse an entry
// themselves, with kRefusalAdvice).
inline constexpr char kBatchStoppedNoMemory[] =
    "The batch was stopped: memory ran short. The entries without a mark were not converted. Close other "
    "programs, then start Tessival again to convert them.";

// When memory ran short while a selection was taken into the list.
inline constexpr char kImportNoMemory[] =
    "The files could not be imported: memory ran short. The list is empty now. Close other programs, then "
    "import the files again.";

// The list's right-click menu, and the preview's menu.
inline constexpr char kViewPicture[] = "查看波形图";
inline constexpr char kSaveAsPng[] = "保存为 PNG…";
// The preview's own menu of what is drawn: the vertical scale, a DBT
// entry's H and L in one picture or two, and the lines, a picture's strips
// at a time.
inline constexpr char kPreviewView[] = "显示(&V)";
inline constexpr char kScaleStrip[] = "每条各自的纵向刻度(&S)";
inline constexpr char kScaleCommon[] = "所有条统一纵向刻度(&C)";
inline constexpr char kPairInOne[] = "H 与 L 合为一图(&P)";
inline constexpr char kPreviousLines[] = "上 32 行(&U)";
inline constexpr char kNextLines[] = "下 32 行(&N)";
// The save dialog's title.
inline constexpr char kSavePngTitle[] = "保存为 PNG";

// When a row's picture is asked for and there is none to show, above the
// row.
inline constexpr char kRowNotConverted[] =
    "This row was not converted: it has no ORG file to show. Export it first.";
inline constexpr char kOrgFileGone[] =
    "The ORG file of this row is gone (moved, renamed or deleted since the export): there is no picture to show.";

}  // namespace dialog_texts

#endif  // TESSIVAL_APP_DIALOG_TEXTS_H_
