#pragma once

#include <cstddef>
#include <string>

namespace quillmark::bench {

// A drawing-like JSON text of exactly `size` bytes: many small path objects.
inline std::string drawing_text(std::size_t size)
{
    std::string text = R"({"version":4,"json":{"objects":[)";
    std::string object = R"({"type":"path","left":12.5,"top":40.25,"path":[["M",0,0],["Q",1,2,3,4]],"stroke":"#1e1e1e"},)";
    while (text.size() + object.size() + 3 < size)
        text += object;
    text += "{}]}";
    text.resize(size, ' ');
    return text;
}

}
