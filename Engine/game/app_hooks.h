#pragma once
// The services the layers below the application ask of it through hooks they declare themselves:
// the panel host (fonts, interface sounds, strings, palette, activity, end of a wait), the help
// figures the help tags show, the application's queries for the simulation (difficulty, all techs,
// game type), the sounds and flashes the simulation shows the player and the pointer's drive of the
// communications handler. Each answers for the current application object (vok_game) and as the
// layer would alone while there is none.

// Installs every hook; the application object's constructor calls it. Installing again is harmless.
void vok_install_app_hooks();
// Takes them out again, when the current application object goes.
void vok_remove_app_hooks();
