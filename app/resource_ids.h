// Resource and control ids shared by the resource script and the code.
// Only #defines: the resource compiler reads this file too.
#ifndef TESSIVAL_APP_RESOURCE_IDS_H_
#define TESSIVAL_APP_RESOURCE_IDS_H_

#define IDD_TESSIVAL_DIALOG 102
#define IDR_MAINFRAME 128
// The export button is the dialog's OK button (1) and the exit button its
// Cancel button (2), so Enter and Escape reach them through the dialog
// manager.
#define IDC_INPUT_LIST 1003
#define IDC_IMPORT 1006

#endif  // TESSIVAL_APP_RESOURCE_IDS_H_
