// The file dialogs of the parameter-file commands: "inifiles(*.ini)", the ".ini" suffix added to a name
// without one, and a question before an existing file is replaced.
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
    QWidget* parent_;
};

}  // namespace zelvane
