// Script operations of the 3D engine: install and settings, frames, render type names, point
// transforms, visibility and intersection tests and the collision registers. Records and buffers
// that scripts hand in must lie in live script memory for the size the operation uses.
#include "eng3d/vk_eng3d.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Which arrays of a transform record an operation reads or writes.
enum { usesrc = 1, usedst = 2, usedst2d = 4, usematrix = 8 };

// A transform record from a script: the record and every array the operation touches must hold
// nbpoint points (the matrix nine floats); anything else is an execution error.
template <void (*op)(vk_tdrivertransform *), int uses>
int transformed() {
  // The operation is a template argument, so each instance is a plain function that the table can
  // bind. The null test and the size test come before the first read of a field, because nbpoint
  // and the array pointers come from the record itself.
  vk_tdrivertransform *t = static_cast<vk_tdrivertransform *>(P(0));
  if (t == nullptr || !holds(t, sizeof *t)) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  // With a count of zero or less no array is checked, yet the operation still runs and sees that
  // count.
  if (t->nbpoint > 0) {
    // Widened to 64 bits before multiplying, since a large count would overflow an int: with
    // 12-byte vectors, 200,000,000 points need 2,400,000,000 bytes.
    int64_t bytes = static_cast<int64_t>(t->nbpoint) * static_cast<int64_t>(sizeof(vk_tvector3));
    // The order must follow the use bits: index k is tested with 1 << k, so src is 1, dst is 2 and
    // dst2d is 4. A mask of 11 (src, dst, matrix) checks the first two and skips dst2d.
    const void *arrays[3] = {t->src.get(), t->dst.get(), t->dst2d.get()};
    for (int k = 0; k < 3; k++)
      if ((uses & (1 << k)) && (arrays[k] == nullptr || !holds(arrays[k], bytes))) {
        vk_pim_executionerror(VK_HERE);
        return 0;
      }
    // Tested apart from the loop because the matrix has a fixed size that does not depend on
    // nbpoint.
    if ((uses & usematrix) && (t->matrix.get() == nullptr || !holds(t->matrix.get(), sizeof(vk_tmatrix)))) {
      vk_pim_executionerror(VK_HERE);
      return 0;
    }
  }
  // Results go into the arrays of the record; the script gets 0 here just as it does after an
  // error.
  op(t);
  return 0;
}

// A 16-bit picture of sizex x sizey from a script: it must hold every pixel.
uint16_t *picture(int n, int sizex, int sizey) {
  // Both sizes must be positive before they are multiplied: -4 by -4 would otherwise pass as 16
  // pixels. The 64-bit product cannot overflow, as even two INT_MAX sizes times 2 bytes stay below
  // 2^63. A refusal is only a null result, so callers must test for it.
  uint16_t *buffer = U(n);
  if (buffer == nullptr || sizex < 1 || sizey < 1 || !holds(buffer, static_cast<int64_t>(sizex) * sizey * 2))
    return nullptr;
  return buffer;
}

// A camera matrix that may be null (no rotation); one that is given must hold nine floats.
bool cameramatrix(int n, const vk_tmatrix **matrix) {
  *matrix = static_cast<const vk_tmatrix *>(P(n));
  // The pointer is already stored when this test fails, so a caller must stop on false and not use
  // it.
  if (*matrix && !holds(*matrix, sizeof(vk_tmatrix))) {
    vk_pim_executionerror(VK_HERE);
    return false;
  }
  return true;
}

// Arguments 0 to 2 and the matrix in 3 are inputs; 4 to 7 are both input and output.
template <void (*op)(float, float, float, const vk_tmatrix *, float *, float *, float *, float *)>
int sphereprojection() {
  const vk_tmatrix *matrix;
  if (!cameramatrix(3, &matrix)) return 0;
  // The operation works on local copies, which are then written back to the same arguments. A
  // value it leaves alone returns unchanged, and a refused matrix leaves all four as they were.
  float x = F(4), y = F(5), z = F(6), r = F(7);
  op(F(0), F(1), F(2), matrix, &x, &y, &z, &r);
  out(4, x);
  out(5, y);
  out(6, z);
  out(7, r);
  return 0;
}

// Unlike the sphere form, inputs and outputs are separate: 4 to 9 are only read, and the six
// results go to arguments 10 to 15.
template <void (*op)(float, float, float, const vk_tmatrix *, float, float, float, float, float, float, float *,
                     float *, float *, float *, float *, float *)>
int boxprojection() {
  const vk_tmatrix *matrix;
  if (!cameramatrix(3, &matrix)) return 0;
  // Zeroed so that the script receives 0, not stray memory, for any result the operation does not
  // set.
  float result[6] = {0, 0, 0, 0, 0, 0};
  op(F(0), F(1), F(2), matrix, F(4), F(5), F(6), F(7), F(8), F(9), &result[0], &result[1], &result[2], &result[3],
     &result[4], &result[5]);
  for (int k = 0; k < 6; k++) out(10 + k, result[k]);
  return 0;
}

// Takes the function that returns the name, not the one that copies it, so the length is known
// before anything is written to the script's buffer. An index out of range yields the map name.
template <const char *(*name)(int)>
int rendername() {
  char *text = C(1);
  const char *value = name(I(0));
  // The extra byte is for the terminating zero: "gourmapbinary" has 13 characters and needs room
  // for 14.
  if (text == nullptr || !holds(text, static_cast<int64_t>(strlen(value)) + 1)) {
    vk_pim_executionerror(VK_HERE);
    return 0;
  }
  vk_str_copy(text, value);
  return 0;
}

// A transform's mask must name each array its operation touches, since unnamed ones go unchecked.
// The fix variants leave out the matrix, the 3D ones leave out dst2d, and morph3d needs dst2d
// without a matrix.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_eng3d_ginstall", vk_eng3d_ginstall),
    vk_pim_bindint("vk_eng3d_install",
                   [] {
                     vk_eng3d_install(I(0), I(1));
                     return 0;
                   }),
    VK_PIMAUTO(vk_eng3d_uninstall),
    VK_PIMAUTO(vk_eng3d_isinstalled),
    VK_PIMAUTO(vk_eng3d_getflag),
    VK_PIMAUTO(vk_eng3d_isdisplaying),
    VK_PIMAUTO(vk_eng3d_switchtowireframe),
    VK_PIMAUTO(vk_eng3d_switchtozbuffer),
    vk_pim_bindint("vk_eng3d_setclipping",
                   [] {
                     vk_eng3d_setclipping(I(0), I(1), I(2), I(3), I(4));
                     return 0;
                   }),
    VK_PIMAUTO(vk_eng3d_getclippingxmin),
    VK_PIMAUTO(vk_eng3d_getclippingxmax),
    VK_PIMAUTO(vk_eng3d_getclippingymin),
    VK_PIMAUTO(vk_eng3d_getclippingymax),
    VK_PIMAUTO(vk_eng3d_getclippingzmax),
    VK_PIMAUTO(vk_eng3d_setfov),
    VK_PIMAUTO(vk_eng3d_getfov),
    VK_PIMAUTO(vk_eng3d_getgenericfov),
    VK_PIMAUTO(vk_eng3d_setbackgroundcolor),
    VK_PIMAUTO(vk_eng3d_getbackgroundcolor),
    VK_PIMAUTO(vk_eng3d_setbrightness),
    VK_PIMAUTO(vk_eng3d_getbrightness),
    VK_PIMAUTO(vk_eng3d_setcontrast),
    VK_PIMAUTO(vk_eng3d_getcontrast),
    VK_PIMAUTO(vk_eng3d_setweldingsize),
    VK_PIMAUTO(vk_eng3d_getweldingsize),
    VK_PIMAUTO(vk_eng3d_convertscreentorenderx),
    VK_PIMAUTO(vk_eng3d_convertscreentorendery),
    VK_PIMAUTO(vk_eng3d_convertrendertoscreenx),
    VK_PIMAUTO(vk_eng3d_convertrendertoscreeny),
    VK_PIMAUTO(vk_eng3d_getnbmaterial3d),
    VK_PIMAUTO(vk_eng3d_getindexedmaterial3d),
    VK_PIMAUTO(vk_eng3d_getnamedmaterial3d),
    VK_PIMAUTO(vk_eng3d_getmaterial3dindex),
    VK_PIMAUTO(vk_eng3d_getvramusage),
    vk_pim_bindint("vk_eng3d_screencapture",
                   [] {
                     // The sizes are read first because the buffer is measured against them: 640 x
                     // 480 needs 614,400 bytes.
                     int sizex = I(1), sizey = I(2);
                     uint16_t *buffer = picture(0, sizex, sizey);
                     VK_PIMSCRIPT_NULL(buffer, 0);
                     vk_eng3d_screencapture(buffer, sizex, sizey);
                     return 0;
                   }),
    vk_pim_bindint("vk_eng3d_updatematerial",
                   [] {
                     vk_tmaterial3d *material = static_cast<vk_tmaterial3d *>(P(0));
                     VK_PIMSCRIPT_NULL(material, 0);
                     // The buffer is argument 1 here, after the material, so the sizes move to 2
                     // and 3.
                     int sizex = I(2), sizey = I(3);
                     uint16_t *buffer = picture(1, sizex, sizey);
                     VK_PIMSCRIPT_NULL(buffer, 0);
                     vk_eng3d_updatematerial(material, buffer, sizex, sizey);
                     return 0;
                   }),
    VK_PIMAUTO(vk_eng3d_screentomaterial),
    vk_pim_bindint("vk_eng3d_begin3d", call0<vk_eng3d_begin3d>),
    vk_pim_bindint("vk_eng3d_end3d", call0<vk_eng3d_end3d>),
    vk_pim_bindint("vk_eng3d_flush", call0<vk_eng3d_flush>),
    vk_pim_bindint("vk_eng3d_clearscreen", call0<vk_eng3d_clearscreen>),
    vk_pim_bindint("vk_eng3d_getindexedrendername", rendername<vk_eng3d_getrendername>),
    vk_pim_bindint("vk_eng3d_getindexedrendershortname", rendername<vk_eng3d_getrendershortname>),
    VK_PIMAUTO(vk_eng3d_getrendernameindex),
    VK_PIMAUTO(vk_eng3d_getrendershortnameindex),
    vk_pim_bindint("vk_eng3d_rotatepts2d", transformed<vk_eng3d_rotatepts2d, usesrc | usedst | usedst2d | usematrix>),
    vk_pim_bindint("vk_eng3d_rotateblendpts2d",
                   transformed<vk_eng3d_rotateblendpts2d, usesrc | usedst | usedst2d | usematrix>),
    vk_pim_bindint("vk_eng3d_rotatepts2dfix", transformed<vk_eng3d_rotatepts2dfix, usesrc | usedst | usedst2d>),
    vk_pim_bindint("vk_eng3d_rotateblendpts2dfix", transformed<vk_eng3d_rotateblendpts2dfix, usesrc | usedst | usedst2d>),
    vk_pim_bindint("vk_eng3d_rotatepts3d", transformed<vk_eng3d_rotatepts3d, usesrc | usedst | usematrix>),
    vk_pim_bindint("vk_eng3d_rotatepts3dfix", transformed<vk_eng3d_rotatepts3dfix, usesrc | usedst>),
    vk_pim_bindint("vk_eng3d_rotateblendpts3d", transformed<vk_eng3d_rotateblendpts3d, usesrc | usedst | usematrix>),
    vk_pim_bindint("vk_eng3d_rotateblendpts3dfix", transformed<vk_eng3d_rotateblendpts3dfix, usesrc | usedst>),
    vk_pim_bindint("vk_eng3d_rotatenorm3d", transformed<vk_eng3d_rotatenorm3d, usesrc | usedst | usematrix>),
    vk_pim_bindint("vk_eng3d_rotateblendnorm3d", transformed<vk_eng3d_rotateblendnorm3d, usesrc | usedst | usematrix>),
    vk_pim_bindint("vk_eng3d_morph3d", transformed<vk_eng3d_morph3d, usesrc | usedst | usedst2d>),
    vk_pim_bindint("vk_eng3d_getspherevisibilitymin", sphereprojection<vk_eng3d_getspherevisibilitymin>),
    vk_pim_bindint("vk_eng3d_getspherevisibilitymax", sphereprojection<vk_eng3d_getspherevisibilitymax>),
    vk_pim_bindint("vk_eng3d_checkspherevisibility",
                   [] {
                     const vk_tmatrix *matrix;
                     if (!cameramatrix(3, &matrix)) return 0;
                     // The answer is the return value and no argument is written back. A refused
                     // matrix also returns 0, but after raising an execution error.
                     return vk_eng3d_checkspherevisibility(F(0), F(1), F(2), matrix, F(4), F(5), F(6), F(7));
                   }),
    vk_pim_bindint("vk_eng3d_getboxvisibilitymax", boxprojection<vk_eng3d_getboxvisibilitymax>),
    vk_pim_bindint("vk_eng3d_getboxvisibilitymin", boxprojection<vk_eng3d_getboxvisibilitymin>),
    vk_pim_bindint("vk_eng3d_checkboxvisibility",
                   [] {
                     const vk_tmatrix *matrix;
                     if (!cameramatrix(3, &matrix)) return 0;
                     return vk_eng3d_checkboxvisibility(F(0), F(1), F(2), matrix, F(4), F(5), F(6), F(7), F(8), F(9));
                   }),
    VK_PIMAUTO(vk_eng3d_checkspheretosphereintersection),
    VK_PIMAUTO(vk_eng3d_checkspheretoboxintersection),
    VK_PIMAUTO(vk_eng3d_checkboxtoboxintersection),
    VK_PIMAUTO(vk_eng3d_getcol3dtype),
    VK_PIMAUTO(vk_eng3d_setcol3dtype),
    VK_PIMAUTO(vk_eng3d_getcol3dactor),
    VK_PIMAUTO(vk_eng3d_setcol3dactor),
    VK_PIMAUTO(vk_eng3d_getcol3deventbox),
    VK_PIMAUTO(vk_eng3d_setcol3deventbox),
    VK_PIMAUTO(vk_eng3d_getcol3dsector),
    VK_PIMAUTO(vk_eng3d_setcol3dsector),
    VK_PIMAUTO(vk_eng3d_getcol3dobj3d),
    VK_PIMAUTO(vk_eng3d_setcol3dobj3d),
    VK_PIMAUTO(vk_eng3d_getcol3dface),
    VK_PIMAUTO(vk_eng3d_setcol3dface),
    VK_PIMAUTO(vk_eng3d_getcol3dpos),
    VK_PIMAUTO(vk_eng3d_setcol3dpos),
    VK_PIMAUTO(vk_eng3d_getcol3dnorm),
    VK_PIMAUTO(vk_eng3d_setcol3dnorm),
};
// Adding or removing an entry stops the build until this number is changed too, so an operation
// cannot drop out unnoticed.
static_assert(sizeof table / sizeof table[0] == 81, "the engine binds 81 operations");

}  // namespace

int vk_eng3d_importcb() { return vk_pim_importmodule("vk_eng3d", table, sizeof table / sizeof table[0]); }
// Also bound in the table under its own name, so a script can call it and run the import again.
int vk_eng3d_ginstall() { return vk_eng3d_importcb(); }
