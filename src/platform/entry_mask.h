#pragma once
// The character a native password entry shows for each character typed.
// Toolkits draw their own (often a dot) and offer no way to choose.

namespace platform {

// Shows every character of the password entry `native_entry` (the
// toolkit's native handle: a GtkEntry, or an edit control's window handle
// on Windows) as `mask`. False when the entry is not such a control or
// the native call is not at hand; the entry then keeps its own mask.
bool use_mask_character(void* native_entry, char mask);

}  // namespace platform
