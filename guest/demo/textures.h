/* The demo's textures, drawn at start-up and uploaded to VRAM. */
#ifndef DEMO_TEXTURES_H
#define DEMO_TEXTURES_H

/* Draws and uploads the cube's 15-bit panel, the ground's 8-bit tiles
   with their colour table, and the 4-bit font with its two tables. */
void textures_load(void);

#endif
