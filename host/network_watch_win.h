// network_watch_win.h: the watch over the machine's network that tells the terminal identity whether what it
// found last time may still stand: Windows Sockets' notice of a change in the IPv4 address list, and the IP
// helper's IPv4 route table (which follows links going down and up, adapters coming and going, and gateways).
#pragma once

// A number that stays the same from one question to the next only while the watch sees nothing changed: no
// IPv4 address added or removed since the last question, and the same route table. Take it before a look-up
// and keep it with what the look-up found; what was found still stands while a later question gives the same
// number. A new number at every question while the watch cannot be set up or the table cannot be read. A
// change made during a question shows in the next one. Never 0, never blocks; safe to ask from several
// threads at once (the table is read outside the watch's lock, the comparison and the notice's poll inside it).
unsigned long long CurrentNetworkGeneration();

// Closes the watch's notice and forgets its table (at unload); the next question sets it up again.
void CloseNetworkWatch();
