/* The 3D scene: a textured cube lit by two lights, three gouraud-lit gems
   orbiting it, a fogged ground of 8-bit textured tiles with the cube's
   shadow, under a sky gradient. Everything is transformed, lit and sorted
   by the GTE and goes into the frame's ordering table. */
#ifndef DEMO_SCENE_H
#define DEMO_SCENE_H

#include "gfx.h"

void scene_init(void);
/* Draws the scene at the given frame; returns the polygons sent. */
int scene_draw(Frame *f, int frame);

#endif
