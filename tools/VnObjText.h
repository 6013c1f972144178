// Reading a Wavefront OBJ model (and its material library's text) the way the
// writers take it: faces cut into triangles, vertex colours ignored.
#pragma once

#include <string>

#include <tiny_obj_loader.h>

// Parses into reader; false with the reader's own message in rsError when the
// text cannot be read.
inline bool VnParseObjText(const std::string& obj, const std::string& mtl, tinyobj::ObjReader& reader,
                           std::string& rsError)
{
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.vertex_color = false;
    if (!reader.ParseFromString(obj, mtl, config) || !reader.Valid()) {
        rsError = "the model cannot be read: " + reader.Error();
        return false;
    }
    return true;
}
