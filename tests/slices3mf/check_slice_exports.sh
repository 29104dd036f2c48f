#!/usr/bin/env bash
# The shared library exports the slice functions, the reader class and the
# CLI writer, and none of the slice internals.
set -euo pipefail
symbols=$(nm -D --defined-only -C "$1")
fail=0
for wanted in 'Shared::CreatePolyline' 'Shared::FreePolyline(' 'Shared::FreePolylines' \
  'Utils::IsCurveClockwise' 'Shared::PolylineFixing' 'Shared::CreateLayers' 'Shared::CreateCliReader' 'Shared::WriteCliFile' \
  'CliSliceReader::ReadHeaderCard' 'CliSliceReader::GetMapForHatches' 'typeinfo for TVX::Mfg::AM::Shared::CliSliceReader'; do
  if ! grep -qF "$wanted" <<<"$symbols"; then echo "missing export: $wanted"; fail=1; fi
done
for unwanted in 'ContourPolygon' 'NestAndOrientContours' 'ConnectOpenPolylines' 'PolylineFixer' 'ComputePolylineArea' 'Polyline::Polyline' 'Layer::Layer' 'CliReaderMutex' 'Cli::FileScale' 'Cli::CliOutput' 'Cli::GeometryPlan' 'WriteAsciiGeometry' 'WriteBinaryGeometry'; do
  if grep -qF "$unwanted" <<<"$symbols"; then echo "unexpected export: $unwanted"; fail=1; fi
done
exit $fail
