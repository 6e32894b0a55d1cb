/*
 * Names the toolkit's types without defining them, so a header can hold or pass pointers and
 * references to them without including their own headers. Code that creates, derives from or calls
 * into one still needs its full definition. The toolkit's names are global; the last two sit in
 * corvane::ui.
 */
#pragma once
// Forward declarations of the toolkit's types, for headers that only pass pointers.

class CDuiString;
class CControlUI;
class CContainerUI;
class CHorizontalLayoutUI;
class CVerticalLayoutUI;
class CTabLayoutUI;
class CLabelUI;
class CTextUI;
class CButtonUI;
class COptionUI;
class CCheckBoxUI;
class CEditUI;
class CRichEditUI;
class CSliderUI;
class CProgressUI;
class CComboUI;
class CListUI;
class CListExUI;
class CListElementUI;
class CListLabelElementUI;
class CListTextElementUI;
class CListContainerElementUI;
class CColorPaletteUI;
class CControlFactory;
class CDialogBuilder;
class CPaintManagerUI;
class CResourceManager;
class CNotifyPump;
class CWindowWnd;
class WindowImplBase;
class CMenuWnd;
class CMenuElementUI;
struct MenuCmd;
class CTrayIcon;
class CDPI;
struct TEventUI;
struct TNotifyUI;
class INotifyUI;
class IMessageFilterUI;
class IDialogBuilderCallback;
class IQueryControlText;

namespace corvane::ui {
class MessageBoxSeam;
class UiTestDriver;
}
