// Script operations of the render module: the state, the polygons, the fast and the composite
// primitives. Matrices handed by scripts are used only with 36 bytes of their memory behind them.
#include "render/vk_render.h"
#include "render/vk_renderbloom.h"
#include "render/vk_renderstate.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// A matrix argument, null unless the whole matrix lies in the script's memory.
template <typename M>
M *matrix(int n) {
  // P(n) yields the raw pointer argument. It is tested for null before holds() sees it, and a
  // range shorter than sizeof(M) ends in the same null, so the render call receives one "no
  // matrix" value for both cases.
  void *p = P(n);
  return p && holds(p, static_cast<int64_t>(sizeof(M))) ? static_cast<M *>(p) : nullptr;
}
// FM reads the matrix of the float operations and XM that of the integer ones; the size test is
// the same. Every operation here that uses either has its matrix at argument 3, after three
// coordinates.
vk_tmatrix *FM(int n) { return matrix<vk_tmatrix>(n); }
vk_txmatrix *XM(int n) { return matrix<vk_txmatrix>(n); }

// Each row ties a script name to a function without parameters that fetches its own arguments by
// position, so the indexes are the calling convention scripts depend on: reordering them breaks
// existing scripts without a compile error. The install rows hand their own result back, while the
// lambdas return a constant 0 whatever the render call did.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_render_ginstall", vk_render_ginstall),
    vk_pim_bindint("vk_render_install", vk_render_install),
    vk_pim_bindint("vk_render_uninstall", call0<vk_render_uninstall>),
    vk_pim_bindint("vk_render_xfastpoint2d", [] {
      // The xfast operations read their coordinates with I(), the fast ones with F(). The reader
      // has to match the parameter type, because the compiler would convert a wrongly read value
      // silently.
      vk_render_xfastpoint2d(I(0), I(1), I(2));
      return 0;
    }),
    vk_pim_bindint("vk_render_fastpoint2d", [] {
      vk_render_fastpoint2d(F(0), F(1), I(2));
      return 0;
    }),
    vk_pim_bindint("vk_render_xfastpoint3d", [] {
      // A matrix that is null or too short arrives here as null, and the call is still made.
      vk_render_xfastpoint3d(I(0), I(1), I(2), XM(3), I(4), I(5), I(6), I(7));
      return 0;
    }),
    vk_pim_bindint("vk_render_fastpoint3d", [] {
      vk_render_fastpoint3d(F(0), F(1), F(2), FM(3), F(4), F(5), F(6), I(7));
      return 0;
    }),
    vk_pim_bindint("vk_render_xfastline2d", [] {
      vk_render_xfastline2d(I(0), I(1), I(2), I(3), I(4));
      return 0;
    }),
    vk_pim_bindint("vk_render_fastline2d", [] {
      vk_render_fastline2d(F(0), F(1), F(2), F(3), I(4));
      return 0;
    }),
    vk_pim_bindint("vk_render_xfastline3d", [] {
      vk_render_xfastline3d(I(0), I(1), I(2), XM(3), I(4), I(5), I(6), I(7), I(8), I(9), I(10));
      return 0;
    }),
    vk_pim_bindint("vk_render_fastline3d", [] {
      vk_render_fastline3d(F(0), F(1), F(2), FM(3), F(4), F(5), F(6), F(7), F(8), F(9), I(10));
      return 0;
    }),
    vk_pim_bindint("vk_render_fastsphere2d", [] {
      vk_render_fastsphere2d(F(0), F(1), F(2), I(3));
      return 0;
    }),
    vk_pim_bindint("vk_render_fastsphere3d", [] {
      vk_render_fastsphere3d(F(0), F(1), F(2), FM(3), F(4), F(5), F(6), F(7), I(8));
      return 0;
    }),
    vk_pim_bindint("vk_render_fastbox2d", [] {
      vk_render_fastbox2d(F(0), F(1), F(2), F(3), I(4));
      return 0;
    }),
    vk_pim_bindint("vk_render_fastbox3d", [] {
      vk_render_fastbox3d(F(0), F(1), F(2), FM(3), F(4), F(5), F(6), F(7), F(8), F(9), I(10));
      return 0;
    }),
    vk_pim_bindint("vk_render_fastprint", [] {
      // The text sits at a different index in each print operation: argument 0 here, 2 in the 2D
      // form and 7 in the 3D form, each time just before the closing integer.
      vk_render_fastprint(S(0), I(1));
      return 0;
    }),
    vk_pim_bindint("vk_render_fastprint2d", [] {
      vk_render_fastprint2d(F(0), F(1), S(2), I(3));
      return 0;
    }),
    vk_pim_bindint("vk_render_fastprint3d", [] {
      vk_render_fastprint3d(F(0), F(1), F(2), FM(3), F(4), F(5), F(6), S(7), I(8));
      return 0;
    }),
    vk_pim_bindint("vk_render_camera", [] {
      vk_render_camera(F(0), F(1), F(2), FM(3));
      return 0;
    }),
    vk_pim_bindint("vk_render_shader", [] {
      vk_render_shader(I(0), I(1), I(2), I(3), I(4), I(5), I(6));
      return 0;
    }),
    vk_pim_bindint("vk_render_getusertransform", [] {
      float x, y, z;
      vk_tmatrix *m;
      int flag;
      // The five locals have no initial value, so this call has to set all of them before they are
      // copied to the script's arguments 0 to 4.
      vk_render_getusertransform(&x, &y, &z, &m, &flag);
      out(0, x);
      out(1, y);
      out(2, z);
      // The script receives the matrix's address, not a copy of its values. The cast to void *
      // makes it an untyped pointer, the form in which the set operation below reads it back with
      // P(3).
      out(3, static_cast<void *>(m));
      out(4, flag);
      return 0;
    }),
    vk_pim_bindint("vk_render_setusertransform", [] {
      // The matrix goes on as the plain pointer of argument 3 and not through FM(), so no size
      // test happens at this point. The vertex operation calls vk_render_checkusertransform()
      // before each vertex it passes on.
      vk_render_setscriptusertransform(F(0), F(1), F(2), static_cast<vk_tmatrix *>(P(3)), I(4));
      return 0;
    }),
    vk_pim_bindint("vk_render_begin", [] {
      vk_render_begin(I(0));
      return 0;
    }),
    vk_pim_bindint("vk_render_vertex", [] {
      // Checking per vertex, and not once at vk_render_begin, also covers a transform that the
      // script sets between two vertices. The check has to stay ahead of the vertex call.
      vk_render_checkusertransform();
      vk_render_vertex(F(0), F(1), F(2), F(3), F(4), F(5), F(6));
      return 0;
    }),
    vk_pim_bindint("vk_render_mapchannel", [] {
      vk_render_mapchannel(F(0), F(1));
      return 0;
    }),
    vk_pim_bindint("vk_render_end", [] {
      vk_render_end();
      return 0;
    }),
    vk_pim_bindint("vk_render_point", [] {
      vk_render_point(F(0), F(1), F(2));
      return 0;
    }),
    vk_pim_bindint("vk_render_line2d", [] {
      vk_render_line2d(F(0), F(1), F(2), F(3), F(4), F(5));
      return 0;
    }),
    vk_pim_bindint("vk_render_line3d", [] {
      vk_render_line3d(F(0), F(1), F(2), F(3), F(4), F(5));
      return 0;
    }),
    vk_pim_bindint("vk_render_sprite", [] {
      vk_render_sprite(F(0), F(1), F(2), F(3), F(4));
      return 0;
    }),
    vk_pim_bindint("vk_render_spriterotozoom", [] {
      vk_render_spriterotozoom(F(0), F(1), F(2), F(3), F(4), F(5), I(6));
      return 0;
    }),
    vk_pim_bindint("vk_render_spriteblock", [] {
      vk_render_spriteblock(F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), I(9));
      return 0;
    }),
    vk_pim_bindint("vk_render_circle", [] {
      vk_render_circle(F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), I(9));
      return 0;
    }),
    vk_pim_bindint("vk_render_sphere", [] {
      vk_render_sphere(F(0), F(1), F(2), F(3), I(4));
      return 0;
    }),
    vk_pim_bindint("vk_render_box", [] {
      vk_render_box(F(0), F(1), F(2), F(3), F(4), F(5));
      return 0;
    }),
    vk_pim_bindint("vk_render_bloom", [] {
      vk_render_bloom(I(0), I(1), I(2), I(3));
      return 0;
    }),
};
// Adding or removing a row stops the build until the number here is changed as well.
static_assert(sizeof table / sizeof table[0] == 36, "the render module binds 36 operations");

}  // namespace

// The row count is derived from the array, so the import always covers the whole table.
int vk_render_importcb() { return vk_pim_importmodule("vk_render", table, sizeof table / sizeof table[0]); }
// This function is also the first row of the table it imports, so a script calling it runs the
// import again.
int vk_render_ginstall() { return vk_render_importcb(); }
