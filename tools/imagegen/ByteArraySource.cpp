#include "tools/imagegen/ByteArraySource.h"

namespace imagegen {

QByteArray ByteArraySource(const QList<QPair<QString, QByteArray>>& images) {
    QByteArray out = "// Made by tools/imagegen; do not edit.\n"
                     "#include \"tools/imagegen/FetchletImages.h\"\n\n"
                     "namespace fetchlet_images {\n\nnamespace {\n\n";
    for (const auto& [name, bytes] : images) {
        out += "const unsigned char " + name.toLatin1() + "Bytes[] = {";
        for (int i = 0; i < bytes.size(); ++i) {
            out += (i % 16 == 0) ? "\n    " : " ";
            out += "0x" + QByteArray::number(static_cast<unsigned char>(bytes[i]), 16) + ",";
        }
        out += "\n};\n\n";
    }
    out += "} // namespace\n\n";
    for (const auto& [name, bytes] : images)
        out += "const Image " + name.toLatin1() + "{" + name.toLatin1() + "Bytes, sizeof " +
               name.toLatin1() + "Bytes};\n";
    out += "\n} // namespace fetchlet_images\n";
    return out;
}

} // namespace imagegen
