#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vornGfx {
class ModelDescription;
}

namespace vornhost {

enum ExitStatus : int { kSucceeded = 0, kFailed = 1, kBadUsage = 2 };

struct RenderOptions {
    std::string model; // empty for the generated figure and effect
    std::string out = "vornhost.png";
    int width = 512;
    int height = 512;
    int frames = 30;
    bool sync = false;
    std::vector<std::pair<std::string, float>> morphs;
    std::string effect;
};

// Loads the avatar through the model loader registered for its extension. False, with a line on
// standard error that names the file and the report, when the load fails or leaves any report.
bool loadModel(vornGfx::ModelDescription& model, const std::string& path);

int inspect(const std::string& path, bool withImages);
// Writes the figure and the effect that render draws without files of its own into the folder,
// which is made when it does not exist.
int writeScene(const std::string& folder);
int render(const RenderOptions& options);

} // namespace vornhost
