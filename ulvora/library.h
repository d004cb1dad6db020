// Ulvora's process-wide state: the one page set (its pages in tab order, the head type it was made for)
// and the caption buffer. The shared library builds one instance at load with the Qt page factory and
// makes it current; tests build their own.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "ulvora/page.h"

namespace ulvora {

class Library {
  public:
    explicit Library(std::unique_ptr<PageFactory> factory);
    // Ends the page set.
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The instance the exports work on; null when none is current.
    static Library* Current() { return current_.load(); }
    static void SetCurrent(Library* library) { current_.store(library); }

    // Ends a set that exists, then makes the pages for the head type in "config.ini". 0 when a page
    // cannot be made: the pages made so far go again and no set exists.
    int InitPropertyPage(void* parent);
    int GetPropertyPageCount() const { return static_cast<int>(pages_.size()); }
    void* GetPropertyPage(int index) const;
    const char* GetPropertyCaption(int index);
    // Every page saves, in tab order, whatever the others did; 0 when any failed. The first page that
    // failed says why: a file that cannot be written fails every page alike, and one message is enough.
    int SaveAllSettingParam();
    int DestroyPropertyPage();
    int ResetBujinParam() { return ResetPage(PageKind::Vert); }
    int ResetShuangXiangParam() { return ResetPage(PageKind::BiDirection); }
    // The modal printhead position dialog; needs no page set, but refreshes the distance pages of one.
    void GetNewAdjustDlg();
    // The same-colour and different-colour pages of the set show the file again.
    void RefreshHeadPages();

    // The head type read when the set was made.
    int PageSetPrinterType() const { return pageSetPrinterType_; }

  private:
    int ResetPage(PageKind kind);
    void EndSet();

    static std::atomic<Library*> current_;

    std::unique_ptr<PageFactory> factory_;
    std::vector<std::unique_ptr<Page>> pages_;
    int pageSetPrinterType_ = 0;
    // One buffer at one address: a host that kept the last pointer reads the latest caption.
    std::array<char, 32> captionBuffer_{};
};

}  // namespace ulvora
