#!/usr/bin/env bash
# Rebuilds the sample drawing (pages/editor/templates/sample.quillmark) from
# its builder in Debian's Chromium. Run after changing sample-drawing.ts.
set -euo pipefail
cd "$(dirname "$0")/../pages"
QUILLMARK_WRITE_SAMPLE=1 npx vitest run --project browser
ls -l editor/templates/sample.quillmark
