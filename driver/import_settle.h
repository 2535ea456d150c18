// numbrix-import --settle A B: the command vdirsyncer runs for a card that
// changed on both of its sides (conflict_resolution), given the folder's
// copy (A) and the server's (B). When the two say the same (a server that
// wrote the card again in its own form, a first sync that was cut short),
// A takes B's bytes and the sync goes on; else the card was edited on both
// sides: both are left as they are, exit status 3, and vdirsyncer names it.
#pragma once

int SettleCards(const char* folderCopy, const char* serverCopy);
