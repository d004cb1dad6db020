// The file dialogs of the parameter-file commands: "inifiles(*.ini)", the ".ini" suffix added to a name
// without one, and a question before an existing file is replaced. One file dialog at a time.
#pragma once

#include "zelvane/params/param_file_commands.h"

class QWidget;

namespace zelvane {

class QtParamFileChooser : public ParamFileChooser {
  public:
    explicit QtParamFileChooser(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<std::string> ChooseExportPath() override;
    std::optional<std::string> ChooseImportPath() override;

  private:
    std::optional<std::string> Choose(bool forExport);

    QWidget* parent_;
    // The notification-area menu stays reachable while a file dialog runs; a second one is not opened.
    bool choosing_ = false;
};

}  // namespace zelvane
