// A page of the parameter dialog as the page set sees it: a window the host places, a save and a reset.
// The page set knows nothing of the toolkit; a PageFactory makes the pages.
#pragma once

#include <functional>
#include <memory>

namespace ulvora {

// In tab order.
enum class PageKind { Printer, Same, Different, BiDirection, Vert };

class Page {
  public:
    virtual ~Page() = default;
    virtual PageKind Kind() const = 0;
    // The window handed to the host; null once the host has deleted it.
    virtual void* Window() const = 0;
    // Writes the page's values to "config.ini": 1 saved (or nothing left to save), 0 failed. With
    // `sayWhy`, a failure shows why (the field it cannot take, or the file it cannot write).
    virtual int Save(bool sayWhy) = 0;
    // Reloads the page's values from the file: 1 done, 0 when the page is gone.
    virtual int Reset() = 0;
    // Shows the page as when it was made, from the file: after the position dialog changed distances.
    virtual void Refresh() = 0;
};

class PageFactory {
  public:
    virtual ~PageFactory() = default;
    // True when pages can be made and used on the calling thread.
    virtual bool Ready() const = 0;
    // A new page whose window is a hidden child of `parent`; null when it cannot be made.
    virtual std::unique_ptr<Page> Create(PageKind kind, void* parent) = 0;
    // Runs the modal printhead position dialog; `saved` runs after each save it made.
    virtual void RunHeadPositionDialog(const std::function<void()>& saved) = 0;
};

}  // namespace ulvora
