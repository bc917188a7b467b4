// Textures as (sampler, image) pairs, and images as the encoded bytes that the file stores.
#include "AvatarImport.h"

#include <algorithm>

namespace {

int32_t idOrNone(const std::string& id)
{
    return id.empty() ? -1 : ParseInt(id);
}

// The text after "image/" of a MIME type that is "image/" and a line, as "image/(.*)$" matches it
// whole: "image/png" gives "png", anything else nothing. Matched by hand, because a regular
// expression engine recurses once per character of a long type.
std::string extensionOf(const std::string& mimeType)
{
    constexpr std::string_view kPrefix = "image/";
    if (!mimeType.starts_with(kPrefix) ||
        mimeType.find_first_of("\r\n", kPrefix.size()) != std::string::npos)
        return {};
    return mimeType.substr(kPrefix.size());
}

} // namespace

void ImportContext::ReadTextures(vornGfx::ModelDescription* model)
{
    const auto& textures = mDocument->textures.Elements();
    if (textures.empty() || !model->m_vrmInfo)
        return;
    auto& list = model->m_vrmInfo->textures;
    list.resize(textures.size(), {-1, -1});
    // Both halves as the file gives them, like every index of a file that the import passes on:
    // the host checks them against its lists before it follows them.
    for (size_t i = 0; i < textures.size(); ++i)
        list[i] = {idOrNone(textures[i].samplerId), idOrNone(textures[i].imageId)};
}

void ImportContext::ReadImages(std::unique_ptr<vornGfx::VRM::VrmInfo>& vrmInfo)
{
    if (!vrmInfo)
        return;
    const auto& images = mDocument->images.Elements();
    vrmInfo->rawImages.reserve(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const Microsoft::glTF::Image& image = images[i];
        std::string name = image.name;
        if (name.empty())
            name = "Image" + std::to_string(i);
        else
            std::replace(name.begin(), name.end(), ' ', '_');
        std::vector<uint8_t> bytes;
        if (!mSkipImageData) {
            bytes = mGlbReader->ReadBinaryData(*mDocument, image);
            // Images may share a view or a file; each keeps its own copy of the bytes.
            if (!image.bufferViewId.empty())
                ChargeBufferRead(GetBufferView(image.bufferViewId).bufferId, bytes.size());
            else if (!Microsoft::glTF::IsDataUri(image.uri))
                ChargeRepeatedRead(FileSource(image.uri), bytes.size(), bytes.size());
        }
        vrmInfo->rawImages.emplace_back(std::move(name), extensionOf(image.mimeType),
                                        std::move(bytes));
    }
}
