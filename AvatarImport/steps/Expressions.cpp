/*
 * Reads the preset expressions of the VRM JSON into the model's VrmInfo, looking each table name
 * up in the file's preset object. Presets that the file lacks get no record, so a position in the
 * list does not identify a preset; the stored name does.
 */
#include "AvatarImport.h"
#include "Names.h"
#include "VrmReaders.h"

namespace VRM {

using vornGfx::VRM::ExpressionInfo;
using vornGfx::VRM::TextureTransformBind;

void ReadExpressions(const JsonValue& root, vornGfx::VRM::VrmInfo& info)
{
    const JsonValue* expressions = FindJsonMember(root, "expressions");
    const JsonValue* presets = expressions ? FindJsonMember(*expressions, "preset") : nullptr;
    if (!presets)
        return;

    // In the order of the table, whatever the file's. Custom expressions are not read.
    for (std::string_view name : ExpressionPresetNames) {
        const JsonValue* preset = FindJsonMember(*presets, name);
        if (!preset)
            continue;
        ExpressionInfo& expression = info.expressions.emplace_back();
        expression.name = name;

        // Only presence is tested, so unlike the binds of a blend shape group, a member that is
        // not a list fails the check in GetJsonArray.
        if (FindJsonMember(*preset, "morphTargetBinds")) {
            for (const JsonValue& bind : GetJsonArray(*preset, "morphTargetBinds").GetArray()) {
                expression.morphTargetBinds.push_back({.index = GetJsonInt(bind, "index", 0),
                                                       .node = GetJsonInt(bind, "node", 0),
                                                       .weight = GetJsonFloat(bind, "weight", 0)});
            }
        }
        if (FindJsonMember(*preset, "textureTransformBinds")) {
            for (const JsonValue& bind :
                 GetJsonArray(*preset, "textureTransformBinds").GetArray()) {
                TextureTransformBind& transform = expression.textureTransformBinds.emplace_back();
                transform.material = GetJsonInt(bind, "material", 0);
                // Two floats come back whatever the file holds: [0.5] gives 0.5 and 0, a missing
                // offset 0 and 0.
                transform.offset = GetJsonFloatArray(bind, "offset", 2);
                // Read unconditionally, a missing scale would overwrite the record's initial value
                // with two zeros.
                if (FindJsonMember(bind, "scale"))
                    transform.scale = GetJsonFloatArray(bind, "scale", 2);
            }
        }
    }
}

} // namespace VRM

void ImportContext::ReadExpressions(vornGfx::ModelDescription* model)
{
    Check(model->m_vrmInfo != nullptr, "modelData->m_vrmInfo != nullptr");
    VRM::ReadExpressions(*mVrmJson, *model->m_vrmInfo);
}
