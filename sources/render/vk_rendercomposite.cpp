// Composite primitives: lines, sprites, circles, spheres and boxes made of immediate-mode polygons,
// so that they take the shader table, the user transform and the clipping like any polygon.
#include "math/vk_math.h"
#include "render/vk_render.h"

namespace {

// Each shape works out its corners and texture coordinates and sends them, in white, through the
// begin, vertex, mapchannel and end calls. Flat shapes use the 2D polygon type, while spheres and
// boxes use the one-sided 3D type, so the order of their corners decides which faces are seen.
// Angles are integers with 8192 steps to a full turn, masked before the sine and cosine lookups
// where they could leave that range. Nothing is kept between calls.
const float white = 255.0f;
// cos 45 degrees: the corner radius of a square of side 1.
const float halfdiagonal = 0.70710677f;

void vertex(float x, float y, float z) { vk_render_vertex(x, y, z, white, white, white, white); }

// The texture coordinates go with the vertex sent just before them, so the two calls must stay in
// this order.
void mapped(float x, float y, float z, float u, float v) {
  vertex(x, y, z);
  vk_render_mapchannel(u, v);
}

// A quad with its corners and texture coordinates in order.
void quad(int type, const float (*corners)[3], const float (*uv)[2]) {
  vk_render_begin(type);
  for (int i = 0; i < 4; i++) mapped(corners[i][0], corners[i][1], corners[i][2], uv[i][0], uv[i][1]);
  vk_render_end();
}

// Matches the corner order of uprightcorners: the corners with the larger y get v 255, those with
// the smaller y get v 0.
const float spriteuv[4][2] = {{0.0f, 255.0f}, {255.0f, 255.0f}, {255.0f, 0.0f}, {0.0f, 0.0f}};

// The upright sprite's corners for half extents hx, hy.
void uprightcorners(float x, float y, float z, float hx, float hy, float (*corners)[3]) {
  const float at[4][2] = {{x - hx, y + hy}, {x + hx, y + hy}, {x + hx, y - hy}, {x - hx, y - hy}};
  for (int i = 0; i < 4; i++) corners[i][0] = at[i][0], corners[i][1] = at[i][1], corners[i][2] = z;
}

// The corners at 225, 315, 45 and 135 degrees turned by angle, on radii rx and ry.
void turnedcorners(float x, float y, float z, float rx, float ry, int angle, float (*corners)[3]) {
  // With 1024 steps to 45 degrees, 5120 is 225 degrees. Its cosine and sine are both negative, and
  // as y subtracts the sine the corner lands at smaller x and larger y, the same first corner as
  // in uprightcorners. At angle 0 a side of 100 gives a radius of 70.71 and so an offset of 50.
  const int offsets[4] = {5120, 7168, 1024, 3072};
  for (int i = 0; i < 4; i++) {
    int a = (angle + offsets[i]) & vk_math_angmask;
    corners[i][0] = x + rx * vk_math_getfcos(a);
    corners[i][1] = y - ry * vk_math_getfsin(a);
    corners[i][2] = z;
  }
}

// The end point is sent twice, which makes the line a three-cornered polygon without area.
void line(int type, float x0, float y0, float z0, float x1, float y1, float z1) {
  vk_render_begin(type);
  vertex(x0, y0, z0);
  vertex(x1, y1, z1);
  vertex(x1, y1, z1);
  vk_render_end();
}

}  // namespace

void vk_render_line2d(float x0, float y0, float z0, float x1, float y1, float z1) {
  line(vk_render_polygon2d, x0, y0, z0, x1, y1, z1);
}

void vk_render_line3d(float x0, float y0, float z0, float x1, float y1, float z1) {
  // A polygon without area has no front, so the type that drops faces turned away would not suit
  // it.
  line(vk_render_twosided3d, x0, y0, z0, x1, y1, z1);
}

void vk_render_sprite(float x, float y, float z, float sizex, float sizey) {
  float corners[4][3];
  uprightcorners(x, y, z, sizex * 0.5f, sizey * 0.5f, corners);
  quad(vk_render_polygon2d, corners, spriteuv);
}

void vk_render_point(float x, float y, float z) {
  const vk_teng3dstate &e = vk_eng3d_state;
  float sx = 256.0f / (e.clippingxmaxf - e.clippingxminf);
  float sy = 256.0f / (e.clippingymaxf - e.clippingyminf);
  vk_render_sprite(sx * (x - e.clippingxminf), sy * (y - e.clippingyminf), z, 1.25f * sx, 1.25f * sy);
}

void vk_render_spriterotozoom(float x, float y, float z, float sizex, float sizey, float zoom, int angle) {
  if (zoom >= 0.999f && zoom <= 1.001f) zoom = 1.0f;
  float corners[4][3];
  // Whole turns take the direct path, which needs no table lookups. Both paths give the corners in
  // the same order, so one set of texture coordinates serves them.
  if ((angle & vk_math_angmask) == 0)
    uprightcorners(x, y, z, sizex * zoom * 0.5f, sizey * zoom * 0.5f, corners);
  else
    turnedcorners(x, y, z, sizex * zoom * halfdiagonal, sizey * zoom * halfdiagonal, angle, corners);
  quad(vk_render_polygon2d, corners, spriteuv);
}

void vk_render_spriteblock(float x, float y, float z, float sx, float sy, float u, float v, float su, float sv,
                           int angle) {
  // u and v are the middle of the texture block, su and sv its full extents: u 128 with su 64
  // covers 96 to 160.
  float hu = su * 0.5f, hv = sv * 0.5f;
  const float uv[4][2] = {{u - hu, v + hv}, {u + hu, v + hv}, {u + hu, v - hv}, {u - hu, v - hv}};
  float corners[4][3];
  if ((angle & vk_math_angmask) == 0)
    uprightcorners(x, y, z, sx * 0.5f, sy * 0.5f, corners);
  else
    turnedcorners(x, y, z, sx * halfdiagonal, sy * halfdiagonal, angle, corners);
  quad(vk_render_polygon2d, corners, uv);
}

// Sends one polygon of 128 corners, one per 64 angle steps. sx and sy are radii, not full sizes,
// and su and sv are radii in the texture. The angle turns only the texture coordinates; the
// outline stays put.
void vk_render_circle(float x, float y, float z, float sx, float sy, float u, float v, float su, float sv, int angle) {
  vk_render_begin(vk_render_polygon2d);
  for (int i = 0; i < 8192; i += 64) {
    int t = (i + angle) & vk_math_angmask;
    mapped(x + sx * vk_math_getfcos(i), y + sy * vk_math_getfsin(i), z, u + su * vk_math_getfcos(t),
           v + sv * vk_math_getfsin(t));
  }
  vk_render_end();
}

namespace {

// A point of the sphere: column k (longitude), row j (latitude) of n.
struct spherepoint {
  float x, y, z, u, v;
};

// Longitude spans a full turn and latitude half a turn, from y + radius at j 0 to y - radius at j
// n. Columns -1 and n are allowed: the mask wraps the angle while u runs on, so the texture
// doesn't jump at the seam. With n 8, column -1 gives angle -1024, wrapped to 7168, and u -31.875.
spherepoint spherepointat(float x, float y, float z, float radius, int n, int k, int j) {
  int a = static_cast<int>(static_cast<float>(k) / static_cast<float>(n) * 8192.0f) & vk_math_angmask;
  int b = static_cast<int>(static_cast<float>(j) / static_cast<float>(n) * 4096.0f) & vk_math_angmask;
  float sinb = vk_math_getfsin(b);
  return {x + radius * vk_math_getfcos(a) * sinb, y + radius * vk_math_getfcos(b), z + radius * vk_math_getfsin(a) * sinb,
          static_cast<float>(k) * 255.0f / static_cast<float>(n), static_cast<float>(j) * 255.0f / static_cast<float>(n)};
}

void spherevertex(const spherepoint &p) { mapped(p.x, p.y, p.z, p.u, p.v); }

}  // namespace

void vk_render_sphere(float x, float y, float z, float radius, int nbsegment) {
  int n = nbsegment < 3 ? 3 : nbsegment;
  // Bounded so that the n x n polygons stay a drawable number.
  if (n > 1024) n = 1024;
  // Covers every band but the last. Together with the loop below it makes n x n polygons, 9 for
  // the smallest n of 3.
  for (int i = 0; i <= n - 2; i++) {
    int j = i + 1;
    for (int k = 0; k < n; k++) {
      vk_render_begin(vk_render_polygon3d);
      spherevertex(spherepointat(x, y, z, radius, n, k, j));
      spherevertex(spherepointat(x, y, z, radius, n, k - 1, j));
      spherevertex(spherepointat(x, y, z, radius, n, k - 1, i));
      // In the first band columns k - 1 and k meet at the pole, so the fourth corner would repeat
      // the third and a triangle is sent.
      if (i != 0) spherevertex(spherepointat(x, y, z, radius, n, k, i));
      vk_render_end();
    }
  }
  // The last band closes on the other pole with triangles. Their corners run in the same sense as
  // those above, which keeps the one-sided faces turned outwards.
  for (int k = 0; k < n; k++) {
    vk_render_begin(vk_render_polygon3d);
    spherevertex(spherepointat(x, y, z, radius, n, k, n - 1));
    spherevertex(spherepointat(x, y, z, radius, n, k + 1, n - 1));
    spherevertex(spherepointat(x, y, z, radius, n, k + 1, n));
    vk_render_end();
  }
}

void vk_render_box(float x, float y, float z, float sizex, float sizey, float sizez) {
  // The sizes are half extents, unlike those of the sprites: a sizex of 10 makes a box 20 wide.
  float x0 = x - sizex, x1 = x + sizex, y0 = y - sizey, y1 = y + sizey, z0 = z - sizez, z1 = z + sizez;
  // The corners of each face are ordered so that it faces outwards, in the same sense as the
  // sphere's. Reordering a row can make that side vanish, since the type is one-sided.
  const float faces[6][4][3] = {
      {{x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}, {x1, y0, z1}},
      {{x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}},
      {{x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}},
      {{x1, y0, z1}, {x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}},
      {{x1, y1, z1}, {x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}},
      {{x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}},
  };
  for (const auto &face : faces) quad(vk_render_polygon3d, face, spriteuv);
}
