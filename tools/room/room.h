// The shell of a try-out room: the configuration from "vorn.config" in the
// working folder, assets from the embedded archive, the usual draw stack and
// one scene, named name, that starts with start and follows itself.
#pragma once

#include <any>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "trelo/packaged/packaged.h"
#include "vorn/config.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/init.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/fps.h"
#include "vorn/scene.h"

namespace tools_room {

inline int Run(const std::string& name, void (*start)(const std::string&, const std::any&)) {
  if (auto r = vorn::LoadConf("vorn.config"); !r) {
    std::cerr << r.error().Text() << std::endl;
    return 1;
  }
  vorn::fileutil::BindataFn = [](const std::string& path) { return trelo::packaged::Asset(path); };
  vorn::fileutil::BindataDir = [](const std::string& path) {
    return trelo::packaged::AssetDir(path);
  };
  namespace render = vorn::render;
  render::SetDrawStack({render::NewCompositeR(), render::NewCompositeR(), render::NewHeap(false),
                        render::NewHeap(true), render::NewDrawFPS(), render::NewLogicFPS()});
  vorn::AddScene(
      name, start, [] { return true; },
      [name]() -> std::pair<std::string, std::shared_ptr<vorn::SceneResult>> {
        return {name, nullptr};
      });
  vorn::Init(name);
  std::fflush(stdout);
  std::quick_exit(0);
}

}  // namespace tools_room
