/*
 * Tells toolpath kinds from slice files, build packages and unrecognised content.
 */
#include "InputKind.h"

namespace Inspect {

bool IsToolpathKind(InputKind kind)
{
    return kind == InputKind::Wza || kind == InputKind::Toolpath3mf || kind == InputKind::KitFile ||
           kind == InputKind::Toolpath3mfx;
}

} // namespace Inspect
