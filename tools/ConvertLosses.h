#pragma once
// What a conversion cannot carry, said on standard error: one line per kind
// of thing, each "tessshared-convert: IN: ...", and the conversion goes on.
#include <ostream>

#include "ConvertOptions.h"
#include "Mfg_AM_Shared_IToolpathFile.h"

namespace Convert {

/// Standard error, with the converter's name and IN already written.
std::ostream& Say(const Options& options);

/// What the reading of a toolpath-extension package dropped, or saw and
/// the toolpath cannot hold, as far as the reading has gone: the laser
/// assignment (one line: the first few dropped and how many in all), the
/// modifiers, then one line per kind of thing not carried. Nothing for the
/// other kinds of file.
void SayWhatTheReadingLost(const Options& options, const TVX::Mfg::AM::Shared::IToolpathFile& file);

/// One line when the package read kept none of its objects and items for
/// the package written.
void SayDroppedGeometry(const Options& options, const TVX::Mfg::AM::Shared::IToolpathFile& file);

/// One line for the profiles no sequence uses, which a WZA job does not hold.
void SayUnusedProfiles(const Options& options, TVX::Mfg::AM::Shared::IToolpathFile& file);

} // namespace Convert
