#pragma once
// The one setting of video output: KDX_D3D9=0 in the environment makes
// Direct3D 9 absent, so that callers take their DirectDraw path.
namespace kdx::media {

bool Direct3DPresent();

}  // namespace kdx::media
