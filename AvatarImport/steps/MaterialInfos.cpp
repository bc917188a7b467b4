// A plain description of each glTF material: its name, whether it blends, and the file name of its
// base colour image.
#include "AvatarImport.h"

namespace {

// The grey that every material description starts from; the MToon values carry the real colours.
constexpr float kMaterialGrey = 0.8f;
constexpr size_t kMaxFileName = 511;

} // namespace

void ImportContext::BuildMaterialInfos(vornGfx::ModelDescription* model)
{
    for (const Microsoft::glTF::Material& material : mDocument->materials.Elements()) {
        vornGfx::mtlInfo* info = new (vornBase::SourceSite{}) vornGfx::mtlInfo;
        if (!info)
            throw std::bad_alloc();
        model->m_mtlInfos.emplace_back(info);

        info->m_owner = model;
        info->m_name.assign(std::string_view(material.name).substr(0, kMaxInfoName));
        info->m_color = vornGfx::Color(kMaterialGrey);
        info->m_textureFileName.assign({});
        info->m_normalFileName.assign({});
        info->m_specularFileName.assign({});
        info->m_blend = material.alphaMode == Microsoft::glTF::ALPHA_BLEND ? 1 : 0;

        // Followed through the document, not through the texture list.
        const std::string& textureId = material.metallicRoughness.baseColorTexture.textureId;
        if (textureId.empty())
            continue;
        const int32_t t = ParseInt(textureId);
        const Microsoft::glTF::Texture& texture = mDocument->textures.Get(uint32_t(t));
        if (texture.imageId.empty())
            continue;
        const int32_t m = ParseInt(texture.imageId);
        if (m < 0 || !model->m_vrmInfo)
            continue;
        if (const vornGfx::VRM::RawImage* image = model->m_vrmInfo->GetRawImage(m))
            info->m_textureFileName.assign(
                std::string_view(image->GetFileName()).substr(0, kMaxFileName));
    }
}
