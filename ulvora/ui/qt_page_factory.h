// Makes the page widgets for the page set. A page belongs to the host's dialog once made: the page set
// holds it by a guarded pointer, so a dialog deleted first takes its pages along and nothing is deleted
// twice.
#pragma once

#include "ulvora/page.h"

namespace ulvora::ui {

class QtPageFactory : public PageFactory {
  public:
    // A QApplication exists and this is its thread.
    bool Ready() const override;
    std::unique_ptr<Page> Create(PageKind kind, void* parent) override;
    void RunHeadPositionDialog(const std::function<void()>& saved) override;
};

}  // namespace ulvora::ui
