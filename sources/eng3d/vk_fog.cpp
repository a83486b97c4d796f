// Fog layers and fog volumes through the renderer's immediate mode.
#include "eng3d/vk_fog.h"

#include "core/vk_memarray.h"
#include "eng3d/vk_eng3d.h"
#include "render/vk_render.h"

namespace {

// Draws one layer polygon; false once the layers should stop: outside a frame (the renderer has
// refused the polygon with its own message) or when the face pools refused it (a huge depth or
// segment count would only refuse the rest too).
// Layers that the renderer culls take no cell, so the attempts of one call are bounded as well:
// sixteen times the face pool, far more than one frame can show.
class layers {
 public:
  layers() : left_(16 * static_cast<int64_t>(vk_memarray_getnbcell(vk_eng3d_state.faceglobal))) {}
  bool polygon(int type, const float (*points)[3], int n) {
    vk_teng3dstate &e = vk_eng3d_state;
    if (--left_ < 0) return false;
    int faceoverflow = e.faceoverflow, pointoverflow = e.pointoverflow;
    e.faceoverflow = e.pointoverflow = 0;
    vk_render_begin(type);
    for (int i = 0; i < n; i++) vk_render_vertex(points[i][0], points[i][1], points[i][2], 255, 255, 255, 255);
    vk_render_end();
    bool refused = e.faceoverflow || e.pointoverflow;
    e.faceoverflow |= faceoverflow;
    e.pointoverflow |= pointoverflow;
    return !refused && e.displaying > 0;
  }

 private:
  int64_t left_;
};

// Signs of the other two coordinates (the lower axis first) at the four corners of a slice.
const float slicesigns[3][4][2] = {
    {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}},  // across x: (y, z)
    {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}},  // across y: (x, z)
    {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}},  // across z: (x, y)
};

void displaybox(int axis, const vk_tmatrix *matrix, float posx, float posy, float posz, float sizex, float sizey,
                float sizez, int depth, int density, int red, int green, int blue) {
  if (density <= 0 || depth <= 0) return;
  vk_render_camera(posx, posy, posz, matrix);
  vk_render_shader(0, 0, density, red, green, blue, vk_render_flattrans);
  const float size[3] = {sizex, sizey, sizez};
  const int first = axis == 0 ? 1 : 0, second = axis == 2 ? 1 : 2;
  float step = 2.0f * size[axis] / static_cast<float>(depth);
  float s = -size[axis];
  layers out;
  for (int i = 0; i < depth; i++, s += step) {
    float points[4][3];
    for (int k = 0; k < 4; k++) {
      points[k][axis] = s;
      points[k][first] = slicesigns[axis][k][0] * size[first];
      points[k][second] = slicesigns[axis][k][1] * size[second];
    }
    if (!out.polygon(vk_render_twosided3d, points, 4)) return;
  }
}

// Point (j, k) of a shell: latitude j / n of a half turn from the top, longitude k / n of a turn.
void shellpoint(float r, int j, int k, int n, float *out) {
  int lat = static_cast<int>(static_cast<double>(j) / n * 4096.0) & 0x1fff;
  int lon = static_cast<int>(static_cast<double>(k) / n * 8192.0) & 0x1fff;
  out[0] = r * vk_math_getfsin(lat) * vk_math_getfcos(lon);
  out[1] = r * vk_math_getfcos(lat);
  out[2] = r * vk_math_getfsin(lat) * vk_math_getfsin(lon);
}

}  // namespace

void vk_fog_display(int depth, int densitystart, int density, int start, int step, int red, int green, int blue) {
  if (densitystart <= 0 || depth <= 0) return;
  int alpha = densitystart;
  layers out;
  for (int i = 0; i < depth; i++) {
    alpha += density;
    bool last = false;
    if (alpha > 255) {
      alpha = 255;
      last = true;
    }
    // Depths wrap as the script's ints do.
    float z = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(start) +
                                                      static_cast<uint32_t>(step) * static_cast<uint32_t>(i)));
    vk_render_shader(0, 0, alpha, red, green, blue, vk_render_flattrans);
    const float points[4][3] = {{0, 0, z}, {0, 256, z}, {256, 256, z}, {256, 0, z}};
    if (!out.polygon(vk_render_polygon2d, points, 4) || last) return;
  }
}

void vk_fog_displayboxx(const vk_tmatrix *matrix, float posx, float posy, float posz, float sizex, float sizey,
                        float sizez, int depth, int density, int red, int green, int blue) {
  displaybox(0, matrix, posx, posy, posz, sizex, sizey, sizez, depth, density, red, green, blue);
}

void vk_fog_displayboxy(const vk_tmatrix *matrix, float posx, float posy, float posz, float sizex, float sizey,
                        float sizez, int depth, int density, int red, int green, int blue) {
  displaybox(1, matrix, posx, posy, posz, sizex, sizey, sizez, depth, density, red, green, blue);
}

void vk_fog_displayboxz(const vk_tmatrix *matrix, float posx, float posy, float posz, float sizex, float sizey,
                        float sizez, int depth, int density, int red, int green, int blue) {
  displaybox(2, matrix, posx, posy, posz, sizex, sizey, sizez, depth, density, red, green, blue);
}

void vk_fog_displaysphere(const vk_tmatrix *matrix, float posx, float posy, float posz, float radius, int depth,
                          int density, int nbsegment, int red, int green, int blue) {
  if (density <= 0 || depth <= 0) return;
  vk_render_camera(posx, posy, posz, matrix);
  vk_render_shader(0, 0, density, red, green, blue, vk_render_flattrans);
  const int n = nbsegment;
  float step = radius / static_cast<float>(depth);
  float r = radius;
  layers out;
  for (int i = 0; i < depth; i++, r -= step) {
    if (!(r > 1.0f)) return;
    if (n < 1) continue;
    float points[4][3];
    for (int j = 1; j < n; j++)
      for (int k = 0; k < n; k++) {
        shellpoint(r, j, k, n, points[0]);
        shellpoint(r, j, k - 1, n, points[1]);
        shellpoint(r, j - 1, k - 1, n, points[2]);
        int count = 3;
        if (j != 1) shellpoint(r, j - 1, k, n, points[count++]);
        if (!out.polygon(vk_render_twosided3d, points, count)) return;
      }
    for (int k = 0; k < n; k++) {
      shellpoint(r, n - 1, k, n, points[0]);
      shellpoint(r, n - 1, k + 1, n, points[1]);
      shellpoint(r, n, k + 1, n, points[2]);
      if (!out.polygon(vk_render_twosided3d, points, 3)) return;
    }
  }
}
