/*
 * Loads one VRM avatar into a ModelDescription and turns a failed load into a reported error. Load
 * checks that the file exists and hands over to LoadVrm, which opens the GLB, deserializes its
 * JSON, picks the VRM version and runs the steps in a fixed order. The steps share the context's
 * members, so later ones rely on what earlier ones left there, above all mIsVrm0, which selects
 * both steps and axes. Steps fail by throwing; LoadVrm turns that into false, and Load reports it
 * and throws again.
 */
#include "AvatarImport.h"

#include "VRMStream.h"
#include "steps/Json.h"

#include <vornCore/ErrorState.h>
#include <vornCore/FileSystem.h>
#include <vornCore/Log.h>
#include <vornCore/Text.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

namespace {

// These compress the geometry into a form that the import does not decode; read without it, the
// file would load as empty meshes and look like a success.
constexpr std::string_view kUnreadableExtensions[] = {
    "KHR_draco_mesh_compression",
    "EXT_meshopt_compression",
};

// Logs the failure and throws it. Apart from "vrm not found" and "vrm load failed", only a file
// that carries no VRM, or VRM JSON that does not parse, logs a line: hosts match the log by these
// sites, and the file error already names the file.
[[noreturn]] void fail(int line, const char* text)
{
    // The callers pass fixed numbers rather than __LINE__, so moving code does not change the
    // logged text.
    PRINTMSGF("exception! %s(%d) : %s ", kImportSite, line, text);
    throw ImportError(text);
}

} // namespace

void FailCheck(const char* condition, vornBase::SourceSite site)
{
    // The text reads, for example, "AvatarImport(3439): mGeometryIndex == 0".
    throw ImportError(std::string(site.file) + "(" + std::to_string(site.line) + "): " + condition);
}

int32_t ParseInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    // A sign alone, as in "-", fails here just as an empty text does.
    if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        throw std::invalid_argument("invalid stoi argument");

    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // The bound is one above the largest int32_t because the sign is not applied yet: the
        // digits of "-2147483648" must pass. Testing after each digit also keeps a long run of
        // digits from overflowing the 64 bits.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            throw std::out_of_range("stoi argument out of range");
    }
    value = negative ? -value : value;
    // Only a positive 2147483648 is still out of range here; the same digits after a minus fit.
    if (value > std::numeric_limits<int32_t>::max())
        throw std::out_of_range("stoi argument out of range");
    return int32_t(value);
}

void UnbackedMemoryBudget::Charge(uint64_t bytes, const char* what)
{
    // m_used never exceeds kBytes, so this subtraction cannot wrap, whereas m_used + bytes could.
    if (bytes > kBytes - m_used)
        throw ImportError(std::string("the file asks for more memory than it holds: ") + what);
    m_used += bytes;
}

bool HasExtension(const Microsoft::glTF::ExtensionMap& extensions, const std::string& name)
{
    return extensions.contains(name);
}

std::string GetExtensionJson(const Microsoft::glTF::ExtensionMap& extensions,
                             const std::string& name)
{
    const auto found = extensions.find(name);
    return found == extensions.end() ? std::string() : found->second;
}

void ImportContext::Load(vornIO::FS* fs, const char* path, vornGfx::ModelDescription* model)
{
    if (!fs->exists(path)) {
        vornGfx::setGfxFileError(vornGfx::GFE_MODEL_LOAD, path);
        fail(293, "vrm not found");
    }
    if (!LoadVrm(fs, path, model)) {
        // A step may throw after ParseVrmExtension has given the model its VrmInfo, so a failed
        // load takes it away again.
        model->m_vrmInfo.reset();
        vornGfx::setGfxFileError(vornGfx::GFE_MODEL_LOAD, path);
        fail(302, "vrm load failed");
    }
}

bool ImportContext::LoadVrm(vornIO::FS* fs, const char* path, vornGfx::ModelDescription* model)
{
    mSkipImageData = model->m_loadImageData == 0;
    try {
        // The folder is cut off the path by length: "avatars/a.vrm" gives "avatars/" and "a.vrm",
        // which the reader joins again when it opens the file.
        const std::string folder = vornBase::String::getDirectory(path);
        auto streamReader = std::make_shared<VRM::StreamReader>(fs, folder);
        std::shared_ptr<std::istream> stream =
            streamReader->GetInputStream(std::string(path).substr(folder.size()));
        mGlbReader = std::make_shared<Microsoft::glTF::GLBResourceReader>(std::move(streamReader),
                                                                          std::move(stream));
        // The reader's own text, which lives as long as the reader.
        const std::string& json = mGlbReader->GetJson();

        mDocument = std::make_shared<Microsoft::glTF::Document>();
        // JSON that does not deserialize drops the document and the reader at once; exceptions of
        // other types go to the outer handler.
        try {
            *mDocument = Microsoft::glTF::Deserialize(json, Microsoft::glTF::DeserializeFlags::None,
                                                      Microsoft::glTF::SchemaFlags::None);
        } catch (const Microsoft::glTF::GLTFException&) {
            mDocument.reset();
            mGlbReader.reset();
            return false;
        }
        CheckRequiredExtensions();
        // This sets mIsVrm0 and creates m_vrmInfo, so it must come before the steps that convert
        // axes or fill the info.
        ParseVrmExtension(model);

        ReadSkins();
        ReadNodes();
        InsertRootNodes();
        ReadHumanoid(model);
        model->m_vrmInfo->constraints = std::exchange(mConstraints, {});
        mIsVrm0 ? ReadSecondaryAnimation(model) : ReadSpringBones(model);
        ReadMeshes();
        Check(mGeometryIndex == 0, "mGeometryIndex == 0", {kImportSite, 3439});
        BuildGeometries(model);
        BuildNodeInfos(model);
        ReadTextures(model);
        ReadImages(model->m_vrmInfo);
        mIsVrm0 ? ReadMaterialProperties(model) : ReadMToonMaterials(model);
        BuildMaterialInfos(model);
        // The primitives' lists are freed here, so the steps below must not look anything up in
        // mMeshes.
        mMeshes.clear();
        mIsVrm0 ? ReadBlendShapes(model) : ReadExpressions(model);
        ReadLookAt(model);
        return true;
    } catch (...) {
        // The exception's own text ends here; Load reports every failure of this method as "vrm
        // load failed".
        return false;
    }
}

void ImportContext::CheckRequiredExtensions() const
{
    for (const std::string& required : mDocument->extensionsRequired)
        if (std::find(std::begin(kUnreadableExtensions), std::end(kUnreadableExtensions),
                      required) != std::end(kUnreadableExtensions))
            throw ImportError("the file needs " + required + ", which the import cannot read");
}

// Chooses the version by the extension present, VRM 0.x when a file has both, parses its JSON and
// gives the model a new VrmInfo for it.
void ImportContext::ParseVrmExtension(vornGfx::ModelDescription* model)
{
    std::string extension;
    if (HasExtension(mDocument->extensions, "VRM")) {
        extension = GetExtensionJson(mDocument->extensions, "VRM");
        mVrmVersion = 0;
    } else if (HasExtension(mDocument->extensions, "VRMC_vrm")) {
        extension = GetExtensionJson(mDocument->extensions, "VRMC_vrm");
        mVrmVersion = 1;
    }
    // An extension that is present but has an empty text counts as missing too.
    if (extension.empty())
        fail(444, "VRM:missing vrm extensions");

    mVrmJson = std::make_shared<rapidjson::Document>();
    if (!VRM::ParseJson(*mVrmJson, extension))
        fail(455, "VRM:rapidjson::glTF::Deserialize failed.");

    mIsVrm0 = mVrmVersion == 0;
    model->m_vrmInfo.reset();
    model->m_vrmInfo = std::make_unique<vornGfx::VRM::VrmInfo>();
    model->m_vrmInfo->version = mVrmVersion;
    // HasMember may only be asked of a JSON object, hence the test before it. A specVersion that
    // is absent or not a string leaves the field as VrmInfo created it.
    if (mVrmJson->IsObject() && mVrmJson->HasMember("specVersion")) {
        const rapidjson::Value& specVersion = (*mVrmJson)["specVersion"];
        if (specVersion.IsString())
            model->m_vrmInfo->specVersion = specVersion.GetString();
    }
}
