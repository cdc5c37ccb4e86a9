#include "core/entry_outcome.h"

const char* MarkOf(EntryOutcome outcome) {
  switch (outcome) {
    case EntryOutcome::kUnmarked:
    case EntryOutcome::kUpToDate:
      return nullptr;
    case EntryOutcome::kConverted:
      return "成功转换：";
    case EntryOutcome::kDbtCannotOpen:
      return "转换失败_getFileAtrribute：";
    case EntryOutcome::kDbtCannotView:
      return "转换失败_createMapViewOfFile：";
    case EntryOutcome::kDbtNoReadBuffer:
      return "转换失败ReadBuffer申请内存出错：";
    case EntryOutcome::kDbtNoPayloadBuffer:
      return "转换失败orderRead申请内存出错：";
  }
  return nullptr;
}
