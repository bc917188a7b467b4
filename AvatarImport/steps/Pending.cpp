// The steps that read what VRM adds beyond glTF. Their bodies are still empty: a file loads without
// its humanoid, springs, constraints, MToon values, expressions and look-at.
#include "AvatarImport.h"

vornGfx::VRM::ConstraintInfo ImportContext::ReadNodeConstraint(int32_t, const std::string&)
{
    return {};
}

void ImportContext::ReadHumanoid(vornGfx::ModelDescription*) {}

void ImportContext::ReadSecondaryAnimation(vornGfx::ModelDescription*) {}

void ImportContext::ReadSpringBones(vornGfx::ModelDescription*) {}

void ImportContext::ReadMaterialProperties(vornGfx::ModelDescription*) {}

void ImportContext::ReadMToonMaterials(vornGfx::ModelDescription*) {}

void ImportContext::ReadBlendShapes(vornGfx::ModelDescription*) {}

void ImportContext::ReadExpressions(vornGfx::ModelDescription*) {}

void ImportContext::ReadLookAt(vornGfx::ModelDescription*) {}
