// What the cutting-plotter job's source files share.
#pragma once

#include "nexlio/core/pic_print.h"

namespace nexlio {

// Holds the cutter lock for the job thread's init, knife move or end. When it is left while a cancel is
// pending and the job is still open (the cancel gave up waiting), the job is ended here.
class CPicPrint::CutterScope {
  public:
    explicit CutterScope(CPicPrint& print);
    ~CutterScope();
    CutterScope(const CutterScope&) = delete;
    CutterScope& operator=(const CutterScope&) = delete;

  private:
    CPicPrint& print_;
};

}  // namespace nexlio
