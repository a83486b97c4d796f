// The script operations of the render geometry.
#include "core/vk_objectscript.h"
#include "eng3d/vk_geom.h"
#include "script/vk_pimscript.h"

namespace {

using namespace vk_pimscript;

// Argument 0 must be a geometry: the static_cast only gives the script's untyped pointer its type
// and checks nothing. Argument 1 is the file number, passed on as it is, and the result of the
// save goes back to the script as an integer.
int savechunck() { return vk_geom_savechunck(static_cast<vk_tgeom *>(P(0)), I(1)); }

// Each row ties a script name to a C function. VK_PIMAUTO rows give only the function, while
// vk_pim_bindint rows spell out the name and supply a callable that returns int: savechunck above
// fetches its own arguments, and the setparentclass template is given the record type and the
// setter to call. An operation added to the header stays out of reach of scripts through this
// module until it has a row here. The table has static storage, so its address stays valid after
// the import returns.
const vk_tpimbinding table[] = {
    vk_pim_bindint("vk_geom_ginstall", vk_geom_ginstall),
    vk_pim_bindint("vk_geom_setparentclass", vk_objectscript::setparentclass<vk_tgeom, vk_geom_setparentclass>),
    vk_pim_bindint("vk_geom_savechunck", savechunck),
    VK_PIMAUTO(vk_geom_free),
    VK_PIMAUTO(vk_geom_addref),
    VK_PIMAUTO(vk_geom_getref),
    VK_PIMAUTO(vk_geom_getparentclass),
    VK_PIMAUTO(vk_geom_load),
    VK_PIMAUTO(vk_geom_loadchunck),
    VK_PIMAUTO(vk_geom_new),
    VK_PIMAUTO(vk_geom_save),
    VK_PIMAUTO(vk_geom_updatescn3d),
    VK_PIMAUTO(vk_geom_clearpointer),
    VK_PIMAUTO(vk_geom_freevertex),
    VK_PIMAUTO(vk_geom_meshfreevertex),
    VK_PIMAUTO(vk_geom_gettype),
    VK_PIMAUTO(vk_geom_getscn3d),
    VK_PIMAUTO(vk_geom_getnbface),
    VK_PIMAUTO(vk_geom_getnbtriangle),
    VK_PIMAUTO(vk_geom_getnbmesh),
    VK_PIMAUTO(vk_geom_getindexedmesh),
    VK_PIMAUTO(vk_geom_meshgetnumobj3d),
    VK_PIMAUTO(vk_geom_meshgetobj3d),
    VK_PIMAUTO(vk_geom_meshgetnbface),
    VK_PIMAUTO(vk_geom_meshgetnbtriangle),
    VK_PIMAUTO(vk_geom_meshgetnbfacelist),
    VK_PIMAUTO(vk_geom_meshgetindexedfacelist),
    VK_PIMAUTO(vk_geom_meshgetstaticpointer),
    VK_PIMAUTO(vk_geom_meshsetstaticpointer),
    VK_PIMAUTO(vk_geom_meshgetdynamicpointer),
    VK_PIMAUTO(vk_geom_meshsetdynamicpointer),
    VK_PIMAUTO(vk_geom_getnextfacelist),
    VK_PIMAUTO(vk_geom_facelistgetrender),
    VK_PIMAUTO(vk_geom_facelistgetnummaterial3d),
    VK_PIMAUTO(vk_geom_facelistgetmaterial3d),
    VK_PIMAUTO(vk_geom_facelistgetnbtriangle),
    VK_PIMAUTO(vk_geom_facelistgetindexedtriangle),
    VK_PIMAUTO(vk_geom_facelistgetnbfan),
    VK_PIMAUTO(vk_geom_facelistgetindexedfan),
    VK_PIMAUTO(vk_geom_facelistgetnbstrip),
    VK_PIMAUTO(vk_geom_facelistgetindexedstrip),
    VK_PIMAUTO(vk_geom_facelistgettriangleprimitivecount),
    VK_PIMAUTO(vk_geom_facelistgetfanprimitivecount),
    VK_PIMAUTO(vk_geom_facelistgetstripprimitivecount),
    VK_PIMAUTO(vk_geom_facelistgettriangleid),
    VK_PIMAUTO(vk_geom_facelistsettriangleid),
    VK_PIMAUTO(vk_geom_facelistgetfanid),
    VK_PIMAUTO(vk_geom_facelistsetfanid),
    VK_PIMAUTO(vk_geom_facelistgetstripid),
    VK_PIMAUTO(vk_geom_facelistsetstripid),
    VK_PIMAUTO(vk_geom_facelistgettrianglepointer),
    VK_PIMAUTO(vk_geom_facelistsettrianglepointer),
    VK_PIMAUTO(vk_geom_facelistgetfanpointer),
    VK_PIMAUTO(vk_geom_facelistsetfanpointer),
    VK_PIMAUTO(vk_geom_facelistgetstrippointer),
    VK_PIMAUTO(vk_geom_facelistsetstrippointer),
    VK_PIMAUTO(vk_geom_facelistshader),
    VK_PIMAUTO(vk_geom_vertexgetflag),
    VK_PIMAUTO(vk_geom_vertexgetfaceindex),
    VK_PIMAUTO(vk_geom_vertexgetpointfaceindex),
    VK_PIMAUTO(vk_geom_vertexgetpointindex),
    VK_PIMAUTO(vk_geom_vertexgetbufferindex),
    VK_PIMAUTO(vk_geom_vertexgetchannel),
    VK_PIMAUTO(vk_geom_vertexgetpos),
    VK_PIMAUTO(vk_geom_vertexgetcolor),
    VK_PIMAUTO(vk_geom_vertexsetcolor),
    VK_PIMAUTO(vk_geom_vertexgetcoordmap),
    VK_PIMAUTO(vk_geom_vertexsetcoordmap),
    VK_PIMAUTO(vk_geom_vertexgetfacecolor),
    VK_PIMAUTO(vk_geom_vertexgetpointcolor),
    VK_PIMAUTO(vk_geom_vertexgetnormal),
    VK_PIMAUTO(vk_geom_vertexgetpospointer),
    VK_PIMAUTO(vk_geom_vertexgetfacecolorpointer),
    VK_PIMAUTO(vk_geom_vertexgetcolorpointer),
    VK_PIMAUTO(vk_geom_vertexgetcoordmappointer),
    VK_PIMAUTO(vk_geom_vertexgetnormalpointer),
};

}  // namespace

// The row count is the table's size in bytes divided by that of one row, so rows can be added or
// removed without touching this line. That works only while table is a true array in scope;
// through a pointer, sizeof would measure the pointer. The import's result is returned unchanged.
int vk_geom_importcb() { return vk_pim_importmodule("vk_geom", table, sizeof table / sizeof table[0]); }
// Also a row of the table itself, so a script that calls it runs the same import of the same table
// again.
int vk_geom_ginstall() { return vk_geom_importcb(); }
