// The page set over a recording page factory: which pages are made, in which order, and what the set does
// with their saves, resets and ends. No toolkit is involved.
#include "ulvora/library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_fixture.h"

namespace ulvora {
namespace {

using nexlio::K_Printer_type;

// Shared between a test and its fakes: they append what happens to the events, and the test sets
// the other fields to steer them. The fakes hold it by reference and write to it even while being
// destroyed, so it has to outlive the library.
struct Journal {
    std::vector<std::string> events;
    // The factory's answer to Ready; false plays a call from outside the toolkit's thread.
    bool ready = true;
    int failCreateAt = -1;  // the creation that fails, counted from 0
    // Counts every call to Create, the failing one included, and is not reset between sets.
    int created = 0;
    std::vector<PageKind> failingSaves;
    std::vector<PageKind> gone;  // pages whose window the host deleted
    // How many times one run of the position dialog reports a save.
    int positionSaves = 0;
};

const char* Name(PageKind kind) {
    switch (kind) {
        case PageKind::Printer:
            return "Printer";
        case PageKind::Same:
            return "Same";
        case PageKind::Different:
            return "Different";
        case PageKind::BiDirection:
            return "BiDirection";
        case PageKind::Vert:
            return "Vert";
    }
    // Reached only by a value outside the enumerators above.
    return "?";
}

bool Contains(const std::vector<PageKind>& kinds, PageKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// A page without a window that writes each call to the journal. Whether its save fails and whether
// its window still exists is looked up in the journal at every call, so a test can change both
// while the set is open.
class FakePage : public Page {
  public:
    FakePage(PageKind kind, Journal& journal, int window) : kind_(kind), journal_(journal), window_(window) {}
    // Noting the end in the destructor shows when the library lets go of a page, and in which
    // order.
    ~FakePage() override { journal_.events.push_back(std::string("end ") + Name(kind_)); }
    PageKind Kind() const override { return kind_; }
    void* Window() const override {
        // The number only serves as a recognisable address and is never dereferenced.
        return Contains(journal_.gone, kind_) ? nullptr : reinterpret_cast<void*>(intptr_t{window_});
    }
    // A failing page that is asked to say why notes "why".
    int Save(bool sayWhy) override {
        journal_.events.push_back(std::string("save ") + Name(kind_));
        if (!Contains(journal_.failingSaves, kind_)) return 1;
        if (sayWhy) journal_.events.push_back(std::string("why ") + Name(kind_));
        return 0;
    }
    int Reset() override {
        journal_.events.push_back(std::string("reset ") + Name(kind_));
        // Neither 0 nor 1, so a test can tell that the library passes on the page's own result.
        return 7;
    }
    void Refresh() override { journal_.events.push_back(std::string("refresh ") + Name(kind_)); }

  private:
    PageKind kind_;
    Journal& journal_;
    int window_;
};

// Makes recording pages in place of widgets. It sees each kind in the order the library asks for
// it, which is how the tests learn the tab order.
class FakeFactory : public PageFactory {
  public:
    explicit FakeFactory(Journal& journal) : journal_(journal) {}
    bool Ready() const override { return journal_.ready; }
    std::unique_ptr<Page> Create(PageKind kind, void* parent) override {
        // Compares the count from before this call, then raises it even when the creation fails. A
        // failed creation leaves no event.
        if (journal_.created++ == journal_.failCreateAt) return nullptr;
        journal_.events.push_back(std::string("make ") + Name(kind));
        // The count has already gone up, so the first page gets window 101, or 1101 when a parent
        // was passed.
        return std::make_unique<FakePage>(kind, journal_, 100 + journal_.created + (parent ? 1000 : 0));
    }

    // The dialog "saves" as often as the test says, then closes.
    void RunHeadPositionDialog(const std::function<void()>& saved) override {
        journal_.events.push_back("position dialog");
        for (int i = 0; i < journal_.positionSaves; ++i) saved();
    }

  private:
    Journal& journal_;
};

class LibraryTest : public ulvora_test::PageFileTest {
  protected:
    // Empties the journal as it reads it, so each check sees only what happened since the last
    // one.
    std::vector<std::string> TakeEvents() { return std::exchange(journal_.events, {}); }

    // Declared before the library and therefore destroyed after it: pages still open at the end of
    // a test write their last events here.
    Journal journal_;
    Library library_{std::make_unique<FakeFactory>(journal_)};
};

TEST_F(LibraryTest, MakesThePagesOfTheHeadTypeInTabOrder) {
    WriteConfig({{K_Printer_type, 4}});
    // Only the address matters: the fake factory asks no more than whether the parent is null.
    int parent = 0;
    ASSERT_EQ(library_.InitPropertyPage(&parent), 1);
    EXPECT_EQ(TakeEvents(),
              (std::vector<std::string>{"make Printer", "make Different", "make BiDirection", "make Vert"}));
    EXPECT_EQ(library_.GetPropertyPageCount(), 4);
    // 100 + 1 + 1000: the first page made, with the parent passed through. The fourth is 1104.
    EXPECT_EQ(library_.GetPropertyPage(0), reinterpret_cast<void*>(intptr_t{1101}));
    EXPECT_EQ(library_.GetPropertyPage(3), reinterpret_cast<void*>(intptr_t{1104}));
    EXPECT_STREQ(library_.GetPropertyCaption(2), "Double Direction");

    EXPECT_EQ(library_.SaveAllSettingParam(), 1);
    EXPECT_EQ(TakeEvents(),
              (std::vector<std::string>{"save Printer", "save Different", "save BiDirection", "save Vert"}));
    EXPECT_EQ(library_.DestroyPropertyPage(), 1);
    EXPECT_EQ(TakeEvents(),
              (std::vector<std::string>{"end Printer", "end Different", "end BiDirection", "end Vert"}));
    EXPECT_EQ(library_.GetPropertyPageCount(), 0);
}

TEST_F(LibraryTest, AMissingFileGivesThePageDefaultHeadType) {
    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    EXPECT_EQ(library_.PageSetPrinterType(), 25);
    EXPECT_EQ(library_.GetPropertyPageCount(), 5);
    // The pointer stays the same from call to call while the text behind it changes, so it is
    // checked before the next caption is asked for.
    const char* first = library_.GetPropertyCaption(1);
    EXPECT_STREQ(first, "Same");
    EXPECT_EQ(library_.GetPropertyCaption(3), first);
    EXPECT_STREQ(first, "Double Direction");
    // Reading the defaults must not create the file.
    EXPECT_FALSE(dir().Exists("config.ini"));
}

TEST_F(LibraryTest, CaptionsFollowTheHeadTypeOfTheSetAndShareOneBuffer) {
    WriteConfig({{K_Printer_type, 22}});
    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    // Type 4 has only four pages and other captions, so a caption read from the file at this point
    // would differ from those checked below.
    WriteConfig({{K_Printer_type, 4}});
    const char* first = library_.GetPropertyCaption(1);
    EXPECT_STREQ(first, "Uni-color");
    const char* second = library_.GetPropertyCaption(4);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Step");
    // An index past the end clears the shared buffer too, so the caption fetched earlier becomes
    // empty.
    EXPECT_EQ(library_.GetPropertyCaption(9), first);
    EXPECT_STREQ(first, "");
    EXPECT_EQ(library_.GetPropertyPageCount(), 5);
}

TEST_F(LibraryTest, IndicesOutsideTheSetGiveNullAndAnEmptyCaption) {
    // No set has been made yet, so even index 0 is outside.
    for (int index : {-1, 0, 5}) {
        EXPECT_EQ(library_.GetPropertyPage(index), nullptr);
        EXPECT_STREQ(library_.GetPropertyCaption(index), "");
    }
    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    for (int index : {-1, 5, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(library_.GetPropertyPage(index), nullptr) << index;
        EXPECT_STREQ(library_.GetPropertyCaption(index), "") << index;
    }
}

TEST_F(LibraryTest, EverySaveRunsAndAnyFailureFailsTheWhole) {
    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    TakeEvents();
    // The failure lies in the second page, and the three after it still have to be saved.
    journal_.failingSaves = {PageKind::Same};
    EXPECT_EQ(library_.SaveAllSettingParam(), 0);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"save Printer", "save Same", "why Same",
                                                      "save Different", "save BiDirection", "save Vert"}));
    // Only the first failure says why: an unwritable file fails every page with the same reason.
    journal_.failingSaves = {PageKind::Different, PageKind::Printer, PageKind::Vert};
    // Pages save in tab order, whatever the order in the list above, so it is Printer that gives
    // the reason while Different and Vert fail silently.
    EXPECT_EQ(library_.SaveAllSettingParam(), 0);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"save Printer", "why Printer", "save Same",
                                                      "save Different", "save BiDirection", "save Vert"}));
    journal_.failingSaves = {};
    // A failure is not remembered: the same pages save once nothing stands in the way.
    EXPECT_EQ(library_.SaveAllSettingParam(), 1);
}

TEST_F(LibraryTest, ASecondSetEndsTheFirstBeforeItIsMade) {
    WriteConfig({{K_Printer_type, 3}});
    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    TakeEvents();
    WriteConfig({{K_Printer_type, 22}});
    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    std::vector<std::string> events = TakeEvents();
    // Type 3 has four pages and type 22 has five: four ends followed by five creations. Event 3 is
    // therefore the last end and event 4 the first creation.
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[3], "end Vert");
    EXPECT_EQ(events[4], "make Printer");
    EXPECT_EQ(library_.GetPropertyPageCount(), 5);
    EXPECT_STREQ(library_.GetPropertyCaption(3), "Bi-Direction");
}

TEST_F(LibraryTest, WithoutASetNothingIsSavedOrReset) {
    // Without a set a save returns 1, since there is nothing that could fail, but a reset returns
    // 0 because its page is missing. A destroyed set has to behave like one that was never made.
    EXPECT_EQ(library_.SaveAllSettingParam(), 1);
    EXPECT_EQ(library_.ResetBujinParam(), 0);
    EXPECT_EQ(library_.ResetShuangXiangParam(), 0);
    EXPECT_EQ(library_.DestroyPropertyPage(), 1);
    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    ASSERT_EQ(library_.DestroyPropertyPage(), 1);
    TakeEvents();
    EXPECT_EQ(library_.SaveAllSettingParam(), 1);
    EXPECT_EQ(library_.ResetShuangXiangParam(), 0);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(LibraryTest, ResetsReachTheirPage) {
    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    TakeEvents();
    EXPECT_EQ(library_.ResetBujinParam(), 7);
    EXPECT_EQ(library_.ResetShuangXiangParam(), 7);
    // ResetBujinParam goes to the Vert page and ResetShuangXiangParam to the BiDirection page; no
    // other page is touched.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"reset Vert", "reset BiDirection"}));
}

TEST_F(LibraryTest, ThePositionDialogRefreshesTheDistancePagesOfASet) {
    journal_.positionSaves = 1;
    // The dialog runs without a set too; its save then has no page to refresh.
    library_.GetNewAdjustDlg();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"position dialog"}));

    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    TakeEvents();
    library_.GetNewAdjustDlg();
    EXPECT_EQ(TakeEvents(),
              (std::vector<std::string>{"position dialog", "refresh Same", "refresh Different"}));
    // A dialog closed without saving refreshes nothing.
    journal_.positionSaves = 0;
    library_.GetNewAdjustDlg();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"position dialog"}));

    WriteConfig({{K_Printer_type, 5}});
    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    TakeEvents();
    // Each save refreshes, not just the last one. Type 5 has no Same page, so only Different is
    // reached.
    journal_.positionSaves = 2;
    library_.GetNewAdjustDlg();
    EXPECT_EQ(TakeEvents(),
              (std::vector<std::string>{"position dialog", "refresh Different", "refresh Different"}));

    // When the factory is not ready the dialog is not even opened, or its event would be in the
    // journal.
    journal_.ready = false;
    library_.GetNewAdjustDlg();
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(LibraryTest, APageThatCannotBeMadeLeavesNoSet) {
    WriteConfig({{K_Printer_type, 4}});
    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    TakeEvents();
    // Four pages have been made so far, so creation number 6 fails, the third of the new set.
    // BiDirection is never made.
    journal_.failCreateAt = journal_.created + 2;
    EXPECT_EQ(library_.InitPropertyPage(nullptr), 0);
    // The old set is ended before the new one is tried, so a failure does not bring it back. The
    // two pages already made are ended as well, which leaves the library empty.
    EXPECT_EQ(TakeEvents(),
              (std::vector<std::string>{"end Printer", "end Different", "end BiDirection", "end Vert",
                                        "make Printer", "make Different", "end Printer", "end Different"}));
    EXPECT_EQ(library_.GetPropertyPageCount(), 0);
    EXPECT_EQ(library_.GetPropertyPage(0), nullptr);
}

TEST_F(LibraryTest, OffTheToolkitsThreadNothingIsMadeOrEnded) {
    journal_.ready = false;
    EXPECT_EQ(library_.InitPropertyPage(nullptr), 0);
    EXPECT_TRUE(TakeEvents().empty());
    journal_.ready = true;
    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    TakeEvents();
    journal_.ready = false;
    EXPECT_EQ(library_.SaveAllSettingParam(), 0);
    EXPECT_EQ(library_.DestroyPropertyPage(), 0);
    EXPECT_EQ(library_.ResetShuangXiangParam(), 0);
    EXPECT_TRUE(TakeEvents().empty());
    // The refused calls leave the set whole, so it can still be saved and destroyed once the
    // factory is ready again.
    EXPECT_EQ(library_.GetPropertyPageCount(), 5);
}

TEST_F(LibraryTest, APageTheHostDeletedShowsNoWindow) {
    ASSERT_EQ(library_.InitPropertyPage(nullptr), 1);
    journal_.gone = {PageKind::Different};
    // The page keeps its place in the set although its window is gone, so the indices of the
    // others do not shift.
    EXPECT_EQ(library_.GetPropertyPage(2), nullptr);
    EXPECT_NE(library_.GetPropertyPage(1), nullptr);
}

TEST_F(LibraryTest, TheCurrentInstanceIsLetGoWhenDestroyed) {
    {
        // Declared before the library for the same reason as in the fixture: the library is
        // destroyed first.
        Journal journal;
        Library library(std::make_unique<FakeFactory>(journal));
        Library::SetCurrent(&library);
        EXPECT_EQ(Library::Current(), &library);
    }
    // The destructor clears the pointer, so Current does not refer to a library that no longer
    // exists.
    EXPECT_EQ(Library::Current(), nullptr);
}

}  // namespace
}  // namespace ulvora
