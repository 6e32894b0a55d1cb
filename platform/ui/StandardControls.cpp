/*
 * Fills a control factory with the toolkit's own control classes, pairing each class name with a
 * function that creates one. The factory gets function pointers, so no control is built during
 * registration. The names are plain strings the compiler does not check against the template
 * argument, so the two must be kept in step by hand.
 */
#include "platform/ui/StandardControls.h"

#include "platform/ui/CControlFactory.h"
#include "platform/ui/CMenuWnd.h"

namespace corvane::ui {

namespace {
// Each instantiation is an ordinary function without state, so its address can be registered. T
// needs a default constructor and must convert to CControlUI*; no reference to the new object is
// kept here.
template <class T>
CControlUI* Make() {
  return new T;
}
}  // namespace

void RegisterStandardControls(CControlFactory& factory) {
  factory.RegistControl(L"CControlUI", &Make<CControlUI>);
  factory.RegistControl(L"CContainerUI", &Make<CContainerUI>);
  factory.RegistControl(L"CHorizontalLayoutUI", &Make<CHorizontalLayoutUI>);
  factory.RegistControl(L"CVerticalLayoutUI", &Make<CVerticalLayoutUI>);
  factory.RegistControl(L"CTabLayoutUI", &Make<CTabLayoutUI>);
  factory.RegistControl(L"CLabelUI", &Make<CLabelUI>);
  factory.RegistControl(L"CTextUI", &Make<CTextUI>);
  factory.RegistControl(L"CButtonUI", &Make<CButtonUI>);
  factory.RegistControl(L"COptionUI", &Make<COptionUI>);
  factory.RegistControl(L"CCheckBoxUI", &Make<CCheckBoxUI>);
  factory.RegistControl(L"CEditUI", &Make<CEditUI>);
  factory.RegistControl(L"CRichEditUI", &Make<CRichEditUI>);
  factory.RegistControl(L"CProgressUI", &Make<CProgressUI>);
  factory.RegistControl(L"CSliderUI", &Make<CSliderUI>);
  factory.RegistControl(L"CComboUI", &Make<CComboUI>);
  factory.RegistControl(L"CListUI", &Make<CListUI>);
  factory.RegistControl(L"CListExUI", &Make<CListExUI>);
  factory.RegistControl(L"CListLabelElementUI", &Make<CListLabelElementUI>);
  factory.RegistControl(L"CListTextElementUI", &Make<CListTextElementUI>);
  factory.RegistControl(L"CListContainerElementUI", &Make<CListContainerElementUI>);
  factory.RegistControl(L"CColorPaletteUI", &Make<CColorPaletteUI>);
  factory.RegistControl(L"CMenuElementUI", &Make<CMenuElementUI>);
}

}  // namespace corvane::ui
