/*
 * Holds the one instance of the driver-wide state and frees button map tables with the event
 * references they hold.
 */
#include "driver/MouseFilterState.h"

#include "platform/kernel/ObjectManager.h"

MOUSE_FILTER_GLOBALS g_MouseFilter;

void ReleaseButtonMapTable(BUTTON_MAP_ENTRY* table, ULONG count) {
  if (table == nullptr) return;
  for (ULONG i = 0; i < count; ++i) {
    if (EntryHoldsEvent(table[i])) ObDereferenceObject(EntryEvent(table[i]));
  }
  ExFreePoolWithTag(table, kMouseFilterPoolTag);
}
