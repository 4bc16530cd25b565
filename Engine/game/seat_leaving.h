#pragma once
// A seat of a network game under way empties when the communications handler posts, on the same
// turn on every machine, that the seat's machine dropped (comm_note::other_player_dropped, it left
// unannounced) or that its player resigned at its quit turn (comm_note::player_resigned). The game
// window and world-run's game screen answer both alike.
class VOK_Player;

// True for the two notes that empty a seat; `dropped` (when given) tells the drop from the resign.
bool vok_note_empties_seat(int code, bool* dropped = nullptr);
// The player seated at the emptied seat resigns through its command, with the drop flag when its
// machine dropped. Nothing without a player (none seated there).
void vok_resign_emptied_seat(VOK_Player* player, int seat, bool dropped);
