/*
 * Owns the pages a factory makes and carries the host's calls to them: making the set, handing out
 * windows and captions, saving, resetting and ending it. The head type read by InitPropertyPage
 * selects both the pages and, later, their captions, so the two stay matched even if the file
 * changes in between.
 */
#include "ulvora/library.h"

#include <algorithm>

#include "nexlio/param/print_param.h"
#include "ulvora/page_captions.h"

namespace ulvora {

std::atomic<Library*> Library::current_{nullptr};

Library::Library(std::unique_ptr<PageFactory> factory) : factory_(std::move(factory)) {}

Library::~Library() {
    // Another instance may have been made current meanwhile; that one must stay.
    if (current_.load() == this) current_.store(nullptr);
    EndSet();
}

int Library::InitPropertyPage(void* parent) {
    // Refusing here leaves an existing set untouched, whereas a failure further down comes after
    // the old set has ended.
    if (!factory_->Ready()) return 0;
    EndSet();
    pageSetPrinterType_ = nexlio::CPrintParam(nexlio::ParamVariant::Page).Get_Printer_type();
    std::vector<std::unique_ptr<Page>> made;
    for (PageKind kind : PageKindsFor(pageSetPrinterType_)) {
        std::unique_ptr<Page> page = factory_->Create(kind, parent);
        // A set with a page missing would put the captions on the wrong pages.
        if (!page) return 0;
        made.push_back(std::move(page));
    }
    pages_ = std::move(made);
    return 1;
}

void* Library::GetPropertyPage(int index) const {
    if (index < 0 || index >= GetPropertyPageCount()) return nullptr;
    return pages_[static_cast<size_t>(index)]->Window();
}

const char* Library::GetPropertyCaption(int index) {
    std::string_view caption;
    if (index >= 0 && index < GetPropertyPageCount()) caption = PageCaption(pageSetPrinterType_, index);
    // At most 31 characters are copied, which leaves room for the terminator; an index outside the
    // set yields an empty string, not null.
    size_t length = std::min(caption.size(), captionBuffer_.size() - 1);
    std::copy_n(caption.data(), length, captionBuffer_.data());
    captionBuffer_[length] = '\0';
    return captionBuffer_.data();
}

int Library::SaveAllSettingParam() {
    if (pages_.empty()) return 1;
    if (!factory_->Ready()) return 0;
    int result = 1;
    // `result` is still 1 only until the first failure, so later pages save without a message.
    for (auto& page : pages_)
        if (page->Save(result == 1) == 0) result = 0;
    return result;
}

int Library::DestroyPropertyPage() {
    if (pages_.empty()) return 1;
    if (!factory_->Ready()) return 0;
    EndSet();
    return 1;
}

int Library::ResetPage(PageKind kind) {
    if (pages_.empty() || !factory_->Ready()) return 0;
    for (auto& page : pages_)
        if (page->Kind() == kind) return page->Reset();
    return 0;
}

void Library::GetNewAdjustDlg() {
    if (!factory_->Ready()) return;
    // The callback refreshes whatever set exists at that moment, possibly none.
    factory_->RunHeadPositionDialog([this] { RefreshHeadPages(); });
}

void Library::RefreshHeadPages() {
    for (auto& page : pages_)
        if (page->Kind() == PageKind::Same || page->Kind() == PageKind::Different) page->Refresh();
}

void Library::EndSet() {
    // Registration order, as the host saw them made.
    for (auto& page : pages_) page.reset();
    pages_.clear();
}

}  // namespace ulvora
