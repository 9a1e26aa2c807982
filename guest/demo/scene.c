#include "scene.h"

#include "gte.h"
#include "math3d.h"

#define CUBE_HALF 140
#define GEM_SIZE 80
#define GROUND_Y 220
#define GROUND_TILES 6
#define TILE_SIZE 400
#define CAMERA_DISTANCE 1500
#define NEAR_Z 120
/* Scene entries stay clear of the environment (last) and sky entries. */
#define Z_FAR (OT_LENGTH - 3)

typedef struct {
    Vec corner[4];   /* top left, top right, bottom left, bottom right from outside */
    Vec normal;
} Face;

typedef struct {
    Vec v[3];        /* in drawing order as seen from outside */
} Triangle;

static Face cube_faces[6];
static Triangle gem_faces[8];
static Matrix view;
static Vec view_shift;   /* where the world origin lands in view space */

static Vec vec(int32_t x, int32_t y, int32_t z)
{
    const Vec v = {x, y, z};
    return v;
}

static Vec add(Vec a, Vec b) { return vec(a.x + b.x, a.y + b.y, a.z + b.z); }
static Vec scale(Vec a, int32_t s) { return vec(a.x * s, a.y * s, a.z * s); }

void scene_init(void)
{
    /* Each face from its outward normal n and the directions right (r) and
       down (d) of a viewer outside it, with r x d = -n. */
    static const int axes[6][9] = {
        {0, 0, -1, 1, 0, 0, 0, 1, 0},  {0, 0, 1, -1, 0, 0, 0, 1, 0},  {1, 0, 0, 0, 0, 1, 0, 1, 0},
        {-1, 0, 0, 0, 0, -1, 0, 1, 0}, {0, -1, 0, 1, 0, 0, 0, 0, -1}, {0, 1, 0, 1, 0, 0, 0, 0, 1},
    };
    for (int i = 0; i < 6; i++) {
        const Vec n = vec(axes[i][0], axes[i][1], axes[i][2]);
        const Vec r = vec(axes[i][3], axes[i][4], axes[i][5]);
        const Vec d = vec(axes[i][6], axes[i][7], axes[i][8]);
        const Vec c = scale(n, CUBE_HALF);
        for (int k = 0; k < 4; k++) {
            const int sr = (k & 1) ? 1 : -1, sd = (k & 2) ? 1 : -1;
            cube_faces[i].corner[k] = add(c, add(scale(r, sr * CUBE_HALF), scale(d, sd * CUBE_HALF)));
        }
        cube_faces[i].normal = scale(n, ONE);
    }
    /* Octahedron faces, turned so that (b - a) x (c - a) points inward:
       the order in which they appear clockwise on screen. */
    for (int i = 0; i < 8; i++) {
        const int sx = (i & 1) ? 1 : -1, sy = (i & 2) ? 1 : -1, sz = (i & 4) ? 1 : -1;
        const Vec a = vec(sx * GEM_SIZE, 0, 0), b = vec(0, sy * GEM_SIZE, 0), c = vec(0, 0, sz * GEM_SIZE);
        const int outward = sx * sy * sz > 0;
        gem_faces[i].v[0] = a;
        gem_faces[i].v[1] = outward ? c : b;
        gem_faces[i].v[2] = outward ? b : c;
    }
    /* Screen centre, projection distance, depth scales for the ordering
       table (z / 4 per entry), fog from z 1100 (none) growing with depth:
       IR0 = (DQB + DQA * q) >> 12 with q = H * 65536 / z. */
    GTE_CONTROL(24, 160 << 16);
    GTE_CONTROL(25, 120 << 16);
    GTE_CONTROL(26, 256);
    GTE_CONTROL(27, -1100 & 0xFFFF);
    GTE_CONTROL(28, 0x1000000);
    GTE_CONTROL(29, 341);
    GTE_CONTROL(30, 256);
    GTE_CONTROL(21, 12 << 4);
    GTE_CONTROL(22, 16 << 4);
    GTE_CONTROL(23, 48 << 4);
    /* A warm key light from the upper left front, a cool fill from the
       right back, and some ambient light. */
    const Matrix colours = {{{4096, 900, 0}, {3700, 1300, 0}, {3000, 2400, 0}}};
    gte_set_light_colours(&colours, vec(1100, 1100, 1300));
}

/* Light directions for an object turned by m: the world directions taken
   into the object's own frame. */
static void set_lights_for(const Matrix *m)
{
    static const Vec key = {-2365, -2365, -2365};   /* towards the light, length 1 */
    static const Vec fill = {2896, -1000, 2700};
    Matrix l = {{{0}}};
    for (int j = 0; j < 3; j++) {
        l.m[0][j] = (key.x * m->m[0][j] + key.y * m->m[1][j] + key.z * m->m[2][j]) >> 12;
        l.m[1][j] = (fill.x * m->m[0][j] + fill.y * m->m[1][j] + fill.z * m->m[2][j]) >> 12;
    }
    gte_set_light(&l);
}

/* Object transform: rotation m at world position p. */
static void set_object(const Matrix *m, Vec p)
{
    Matrix r;
    matrix_multiply(&r, &view, m);
    gte_set_rotation(&r, add(matrix_apply(&view, p), view_shift));
    set_lights_for(m);
}

static int clamp_z(int32_t z)
{
    if (z < 2) return 2;
    return z > Z_FAR ? Z_FAR : (int)z;
}

static int draw_cube(Frame *f, int frame)
{
    Matrix m;
    matrix_rotation(&m, frame * 9, frame * 14, frame * 5);
    const int32_t bob = isin(frame * 20) * 24 >> 12;
    set_object(&m, vec(0, bob, 0));
    int drawn = 0;
    for (int i = 0; i < 6; i++) {
        const Face *face = &cube_faces[i];
        gte_load_v0(face->corner[0]);
        gte_load_v1(face->corner[1]);
        gte_load_v2(face->corner[2]);
        GTE_RTPT();
        GTE_NCLIP();
        if ((int32_t)GTE_READ(24) <= 0) continue;   /* facing away */
        const uint32_t s0 = GTE_READ(12), s1 = GTE_READ(13), s2 = GTE_READ(14);
        gte_load_v0(face->corner[3]);
        GTE_RTPS();
        const uint32_t s3 = GTE_READ(14);
        GTE_AVSZ4();
        const int z = clamp_z((int32_t)GTE_READ(7));
        gte_load_v0(face->normal);
        GTE_WRITE(6, 0x808080);
        GTE_NCCS();
        const uint32_t colour = GTE_READ(22) & 0xFFFFFF;
        uint32_t *p = gfx_packet(f, 9, z);
        if (!p) break;
        p[0] = 0x2C000000 | colour;   /* textured quad, lit by modulation */
        p[1] = s0;
        p[2] = 0x00000000;
        p[3] = s1;
        p[4] = (TEX_CUBE_PAGE | 2u << 7) << 16 | 64;
        p[5] = s2;
        p[6] = 64 << 8;
        p[7] = s3;
        p[8] = 64 << 8 | 64;
        drawn += 2;
    }
    return drawn;
}

static int draw_gems(Frame *f, int frame)
{
    static const uint32_t colours[3] = {0xFF5040, 0x40FF70, 0x5070FF};   /* 0xBBGGRR */
    int drawn = 0;
    for (int g = 0; g < 3; g++) {
        const int32_t angle = frame * 12 + g * 1365;
        const Vec at = vec(isin(angle) * 430 >> 12, -60 + (isin(frame * 30 + g * 900) * 40 >> 12),
                           icos(angle) * 430 >> 12);
        Matrix m;
        matrix_rotation(&m, frame * 21 + g * 300, frame * 33, 0);
        set_object(&m, at);
        for (int i = 0; i < 8; i++) {
            const Triangle *t = &gem_faces[i];
            gte_load_v0(t->v[0]);
            gte_load_v1(t->v[1]);
            gte_load_v2(t->v[2]);
            GTE_RTPT();
            GTE_NCLIP();
            if ((int32_t)GTE_READ(24) <= 0) continue;
            const uint32_t s0 = GTE_READ(12), s1 = GTE_READ(13), s2 = GTE_READ(14);
            GTE_AVSZ3();
            const int z = clamp_z((int32_t)GTE_READ(7));
            /* Vertex normals: an octahedron's vertices point outward. */
            gte_load_v0(scale(t->v[0], ONE / GEM_SIZE));
            gte_load_v1(scale(t->v[1], ONE / GEM_SIZE));
            gte_load_v2(scale(t->v[2], ONE / GEM_SIZE));
            GTE_WRITE(6, colours[g]);
            GTE_COMMAND(0x118043F);   /* NCCT */
            uint32_t *p = gfx_packet(f, 6, z);
            if (!p) return drawn;
            p[0] = 0x30000000 | (GTE_READ(20) & 0xFFFFFF);
            p[1] = s0;
            p[2] = GTE_READ(21) & 0xFFFFFF;
            p[3] = s1;
            p[4] = GTE_READ(22) & 0xFFFFFF;
            p[5] = s2;
            drawn++;
        }
    }
    return drawn;
}

typedef struct {
    uint32_t xy;
    int32_t z;
    uint32_t colour;   /* fogged modulation colour */
} GroundPoint;

static int draw_ground(Frame *f)
{
    static GroundPoint points[GROUND_TILES + 1][GROUND_TILES + 1];
    static const Matrix identity = {{{ONE, 0, 0}, {0, ONE, 0}, {0, 0, ONE}}};
    set_object(&identity, vec(0, 0, 0));
    const int32_t origin = -GROUND_TILES * TILE_SIZE / 2;
    for (int j = 0; j <= GROUND_TILES; j++) {
        for (int i = 0; i <= GROUND_TILES; i++) {
            gte_load_v0(vec(origin + i * TILE_SIZE, GROUND_Y, origin + j * TILE_SIZE));
            GTE_RTPS();
            GroundPoint *pt = &points[j][i];
            pt->xy = GTE_READ(14);
            pt->z = (int32_t)GTE_READ(27);
            /* Depth cue of a neutral colour towards the far colour. */
            GTE_WRITE(6, 0x808080);
            GTE_DPCS();
            pt->colour = GTE_READ(22) & 0xFFFFFF;
        }
    }
    int drawn = 0;
    for (int j = 0; j < GROUND_TILES; j++) {
        for (int i = 0; i < GROUND_TILES; i++) {
            /* Far row first on screen: (i, j+1) is further away than (i, j). */
            const GroundPoint *q[4] = {&points[j + 1][i], &points[j + 1][i + 1], &points[j][i], &points[j][i + 1]};
            int32_t sum = 0;
            int visible = 1;
            for (int k = 0; k < 4; k++) {
                visible = visible && q[k]->z >= NEAR_Z;
                sum += q[k]->z;
            }
            if (!visible) continue;
            uint32_t *p = gfx_packet(f, 12, clamp_z(sum >> 4));
            if (!p) return drawn;
            p[0] = 0x3C000000 | q[0]->colour;
            p[1] = q[0]->xy;
            p[2] = CLUT_GROUND << 16;
            p[3] = q[1]->colour;
            p[4] = q[1]->xy;
            p[5] = (TEX_GROUND_PAGE | 1u << 7) << 16 | 64;
            p[6] = q[2]->colour;
            p[7] = q[2]->xy;
            p[8] = 64 << 8;
            p[9] = q[3]->colour;
            p[10] = q[3]->xy;
            p[11] = 64 << 8 | 64;
            drawn += 2;
        }
    }
    return drawn;
}

/* A darkened patch on the ground under the cube, subtracted from it. */
static int draw_shadow(Frame *f)
{
    static const Matrix identity = {{{ONE, 0, 0}, {0, ONE, 0}, {0, 0, ONE}}};
    set_object(&identity, vec(0, 0, 0));
    const int32_t s = 160, y = GROUND_Y - 1;
    const Vec corners[4] = {vec(-s, y, s), vec(s, y, s), vec(-s, y, -s), vec(s, y, -s)};
    uint32_t xy[4];
    int32_t sum = 0;
    for (int k = 0; k < 4; k++) {
        gte_load_v0(corners[k]);
        GTE_RTPS();
        xy[k] = GTE_READ(14);
        const int32_t z = (int32_t)GTE_READ(27);
        if (z < NEAR_Z) return 0;
        sum += z;
    }
    uint32_t *p = gfx_packet(f, 6, clamp_z((sum >> 4) - 10));
    if (!p) return 0;
    p[0] = 0xE1000600 | 2u << 5;   /* B - F */
    p[1] = 0x2A282828;
    p[2] = xy[0];
    p[3] = xy[1];
    p[4] = xy[2];
    p[5] = xy[3];
    return 2;
}

/* A dithered gradient from deep blue down to the horizon's violet, which
   the frame's clear colour continues below it (the ground covers most of
   that part). */
static void draw_sky(Frame *f)
{
    uint32_t *p = gfx_packet(f, 8, OT_LENGTH - 2);
    if (!p) return;
    p[0] = 0x38401C10;
    p[1] = vertex_word(0, 0);
    p[2] = 0x00401C10;
    p[3] = vertex_word(SCREEN_W, 0);
    p[4] = SKY_HORIZON;
    p[5] = vertex_word(0, SKY_HEIGHT);
    p[6] = SKY_HORIZON;
    p[7] = vertex_word(SCREEN_W, SKY_HEIGHT);
}

int scene_draw(Frame *f, int frame)
{
    Matrix yaw, pitch;
    matrix_rotation(&yaw, 0, frame * 6, 0);
    matrix_rotation(&pitch, 300, 0, 0);
    matrix_multiply(&view, &pitch, &yaw);
    view_shift = vec(0, 40, CAMERA_DISTANCE);
    draw_sky(f);
    int polygons = draw_ground(f);
    polygons += draw_shadow(f);
    polygons += draw_cube(f, frame);
    polygons += draw_gems(f, frame);
    return polygons + 2;
}
