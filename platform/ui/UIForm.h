#pragma once
// A page form: a top-level window whose controls are named components of the
// form. Forms hold no logic; controllers find the controls by name.
#include <memory>
#include <string>
#include <vector>

#include "UIControls.h"

class QDialog;
class QWidget;

class TUIForm : public TComponent {
public:
  // The name is the form's component name, as "Can not find" messages show it.
  explicit TUIForm(const std::string& name, TComponent* owner = nullptr);
  ~TUIForm() override;

  QDialog* Widget() const { return FWidget.get(); }
  std::string Caption() const;
  void SetCaption(const std::string& value);

  // A new control of kind T, named, placed inside parent (the form when null);
  // the caller puts its Widget() into a layout. The form owns the control.
  template <typename T, typename... Args>
  T& Add(const std::string& name, QWidget* parent = nullptr, Args&&... args) {
    auto control = std::make_unique<T>(this, parent ? parent : ContentParent(), std::forward<Args>(args)...);
    T& result = *control;
    Adopt(std::move(control), name);
    return result;
  }

  // Shows the form modally; the result is the button role that closed it.
  enum TModalResult { mrNone, mrOk, mrCancel };
  TModalResult ShowModal();
  void Show();
  void Close(TModalResult result);

private:
  QWidget* ContentParent() const;
  void Adopt(std::unique_ptr<TUIControl> control, const std::string& name);
  // The window first, the controls after: the controls hold pointers into the
  // window's widgets and go before it.
  std::unique_ptr<QDialog> FWidget;
  std::vector<std::unique_ptr<TUIControl>> FControls;
};
