import type { FabricObject, IText } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import { iconSvg, type IconName } from '../../shared/icons';
import { onLanguageChange, t } from '../../shared/i18n';
import { BRUSH_KINDS, type BrushKind } from '../brushes';
import { COLOR_TOKENS, isColorToken, tokenColor } from '../document/colors';
import { driftpadFields } from '../document/properties';
import {
  MIXED, elementBackground, elementOutline, onStyleChange, setBrushKind, setColor, setElementBackground,
  setShapeTextColor, setSmartColor, setTextStyle, setWidth, shapeTextColor, toolState,
} from '../tools';
import { bodyOf } from '../tools/style-actions';
import { isFlowTool } from '../tools/tool-state';
import {
  FONT_SIZE_FIELD, LINE_HEIGHT_FIELD, WIDTH_FIELD, colorReadout, parseField, scrubValue, weightValue, type FieldRule,
} from './fields';
import { brushName, inspectorModel } from './model';
import './inspector.css';

export const FILL_SWATCHES: readonly { value: string; label: string }[] = [
  { value: '', label: 'ui.transparent' },
  { value: '#ffffff', label: 'color.white' },
  { value: '#fef08a', label: 'fill.yellow' },
  { value: '#bbf7d0', label: 'fill.green' },
  { value: '#bae6fd', label: 'fill.blue' },
  { value: '#fecdd3', label: 'fill.pink' },
  { value: '#27272a', label: 'fill.charcoal' },
];

export const FONT_CHOICES: readonly { value: string; label: string }[] = [
  { value: '-apple-system, BlinkMacSystemFont, "PingFang SC", sans-serif', label: 'font.system' },
  { value: '"Songti SC", Georgia, serif', label: 'font.serif' },
  { value: '"Kaiti SC", "STKaiti", cursive', label: 'font.handwriting' },
  { value: 'ui-monospace, "SF Mono", Menlo, monospace', label: 'font.mono' },
];

export const WIDTH_PRESETS: readonly { width: number; bar: number }[] = [
  { width: 1, bar: 1 }, { width: 3, bar: 2 }, { width: 5, bar: 3 }, { width: 10, bar: 5 },
];

const WEIGHTS: readonly { value: string; label: string }[] = [
  { value: '400', label: 'tool.regular' }, { value: '500', label: 'tool.medium' }, { value: '700', label: 'tool.bold' },
];
const ALIGNS: readonly { value: string; label: string; icon: IconName }[] = [
  { value: 'left', label: 'tool.alignLeft', icon: 'align-left' },
  { value: 'center', label: 'tool.alignCenter', icon: 'align-center' },
  { value: 'right', label: 'tool.alignRight', icon: 'align-right' },
];

function el<K extends keyof HTMLElementTagNameMap>(tag: K, className = '', attrs: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  if (className) node.className = className;
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
  return node;
}

function readoutText(value: string | null | undefined): string {
  const r = colorReadout(value);
  return r.kind === 'hex' ? r.text : t(r.key);
}

function press(button: HTMLElement, on: boolean): void {
  button.setAttribute('aria-pressed', String(on));
}

/** The colour an object shows in the colour group. */
function objectColor(engine: CanvasEngine, object: FabricObject): string {
  const kind = engine.objectKind(object);
  if (kind === 'text') return String(object.fill ?? '');
  if (kind === 'stroke') return String(driftpadFields(object).driftpadColor ?? object.stroke ?? object.fill ?? '');
  return String(bodyOf(object).stroke ?? '');
}

function common(values: string[]): string {
  return values.length > 0 && values.every((v) => v === values[0]) ? values[0] : MIXED;
}

export interface Inspector {
  readonly element: HTMLElement;
  refresh(): void;
  dispose(): void;
}

/**
 * The inspector: heading, fill row, colour group, brush group, width group,
 * node text colour row and text group, refreshed on every selection, tool,
 * style, palette and language change.
 */
export function mountInspector(container: HTMLElement, engine: CanvasEngine): Inspector {
  const abort = new AbortController();
  const signal = abort.signal;
  const root = el('div', 'qi-inspector');
  const on = <E extends Event>(target: EventTarget, type: string, fn: (e: E) => void) =>
    target.addEventListener(type, fn as EventListener, { signal });

  // ---- heading
  const heading = el('div', 'qi-heading');
  const headingIcon = el('span', 'qi-heading-icon');
  const headingLabel = el('span', 'qi-heading-label');
  heading.append(headingIcon, headingLabel);

  const group = (name: string) => {
    const section = el('section', `qi-group qi-${name}`);
    const head = el('div', 'qi-group-head');
    const title = el('span', 'qi-title');
    head.append(title);
    section.append(head);
    return { section, head, title };
  };

  const customPicker = (apply: (value: string) => void) => {
    const label = el('label', 'qi-custom');
    const input = el('input', '', { type: 'color' });
    label.append(input);
    on(input, 'input', () => apply(input.value));
    return { label, input };
  };

  // ---- fill row
  const fill = group('fill');
  const fillReadout = el('span', 'qi-readout');
  fill.head.append(fillReadout);
  const fillRow = el('div', 'qi-swatches');
  const fillButtons = FILL_SWATCHES.map((swatch) => {
    const button = el('button', 'qi-swatch', { type: 'button', 'data-fill': swatch.value });
    if (swatch.value) button.style.setProperty('--swatch', swatch.value);
    else button.classList.add('qi-swatch-none');
    on(button, 'click', () => setElementBackground(engine, swatch.value));
    fillRow.append(button);
    return { button, swatch };
  });
  const fillCustom = customPicker((value) => setElementBackground(engine, value));
  fillRow.append(fillCustom.label);
  fill.section.append(fillRow);

  // ---- colour group
  const color = group('color');
  const mode = el('span', 'qi-mode');
  color.head.append(mode);
  const colorRow = el('div', 'qi-swatches');
  const noOutline = el('button', 'qi-swatch qi-swatch-none', { type: 'button', 'data-token': 'none' });
  on(noOutline, 'click', () => setColor(engine, '', null));
  colorRow.append(noOutline);
  const tokenButtons = COLOR_TOKENS.map((token) => {
    const button = el('button', 'qi-swatch', { type: 'button', 'data-token': token });
    on(button, 'click', () => setSmartColor(engine, token));
    colorRow.append(button);
    return { button, token };
  });
  const colorCustom = customPicker((value) => setColor(engine, value, null));
  colorRow.append(colorCustom.label);
  const colorReadoutEl = el('div', 'qi-readout');
  color.section.append(colorRow, colorReadoutEl);

  // ---- brush group
  const brush = group('brush');
  const brushRow = el('div', 'qi-buttons');
  const brushButtons = BRUSH_KINDS.map((kind, i) => {
    const button = el('button', 'qi-button', { type: 'button', 'data-brush': kind });
    on(button, 'click', () => setBrushKind(engine, kind as BrushKind));
    brushRow.append(button);
    return { button, kind, key: String(i + 1) };
  });
  brush.section.append(brushRow);

  // ---- number field with a scrubbing label
  const numberField = (rule: FieldRule, read: () => number, apply: (value: number) => void, scrubTarget: HTMLElement) => {
    const input = el('input', 'qi-number', { type: 'number', min: String(rule.min), max: String(rule.max), step: String(rule.step) });
    const commitTyped = () => {
      const value = parseField(rule, input.value);
      input.value = String(value);
      apply(value);
    };
    on(input, 'change', commitTyped);
    on<KeyboardEvent>(input, 'keydown', (e) => { if (e.key === 'Enter') commitTyped(); });
    scrubTarget.classList.add('qi-scrub');
    on<PointerEvent>(scrubTarget, 'pointerdown', (down) => {
      if (down.button !== 0) return;
      down.preventDefault();
      const start = read();
      const from = down.clientX;
      const stop = new AbortController();
      on<PointerEvent>(window, 'pointermove', (move) => {
        if (stop.signal.aborted) return;
        const value = scrubValue(rule, start, move.clientX - from, move.shiftKey);
        if (value !== read()) apply(value);
        input.value = String(value);
      });
      const end = () => stop.abort();
      window.addEventListener('pointerup', end, { once: true, signal });
      window.addEventListener('pointercancel', end, { once: true, signal });
    });
    return input;
  };

  // ---- width group
  const width = group('width');
  const widthRow = el('div', 'qi-buttons');
  const presetButtons = WIDTH_PRESETS.map(({ width: w, bar }) => {
    const button = el('button', 'qi-button qi-width-preset', { type: 'button', 'data-width': String(w), title: `${w} px` });
    const line = el('span', 'qi-bar');
    line.style.height = `${bar}px`;
    button.append(line);
    on(button, 'click', () => setWidth(engine, w));
    widthRow.append(button);
    return { button, w };
  });
  const currentWidth = (): number => {
    const first = engine.selectedObjects()[0];
    if (first) {
      const body = bodyOf(first);
      const base = driftpadFields(body).driftpadBaseWidth ?? driftpadFields(first).driftpadBaseWidth;
      return Math.round(typeof base === 'number' ? base : body.strokeWidth || engine.style.width);
    }
    if (isFlowTool(engine.tool)) return toolState(engine).flowStyle.strokeWidth ?? engine.style.width;
    return engine.style.width;
  };
  const widthInput = numberField(WIDTH_FIELD, currentWidth, (v) => setWidth(engine, v), width.title);
  widthRow.append(widthInput);
  width.section.append(widthRow);

  // ---- node text colour row
  const nodeText = group('node-text');
  const nodeReadout = el('span', 'qi-readout');
  nodeText.head.append(nodeReadout);
  const nodeRow = el('div', 'qi-swatches');
  const nodeButtons = COLOR_TOKENS.map((token) => {
    const button = el('button', 'qi-swatch', { type: 'button', 'data-token': token });
    on(button, 'click', () => setShapeTextColor(engine, tokenColor(token, engine.colorContext)));
    nodeRow.append(button);
    return { button, token };
  });
  const nodeCustom = customPicker((value) => setShapeTextColor(engine, value));
  nodeRow.append(nodeCustom.label);
  nodeText.section.append(nodeRow);

  // ---- text group
  const text = group('text');
  const fontSelect = el('select', 'qi-select');
  const fontOptions = FONT_CHOICES.map((choice) => {
    const option = el('option', '', { value: choice.value });
    fontSelect.append(option);
    return { option, choice };
  });
  on(fontSelect, 'change', () => setTextStyle(engine, { fontFamily: fontSelect.value }));
  const sizeLabel = el('span', 'qi-field-label');
  const lineLabel = el('span', 'qi-field-label');
  const textValue = <K extends 'fontSize' | 'lineHeight' | 'fontWeight' | 'fontStyle' | 'underline' | 'textAlign' | 'fontFamily'>(key: K) => {
    const first = engine.selectedObjects().find((o) => engine.objectKind(o) === 'text') as IText | undefined;
    return (first ? first[key as keyof IText] : engine.style[key]) as (typeof engine.style)[K];
  };
  const sizeInput = numberField(FONT_SIZE_FIELD, () => Number(textValue('fontSize')), (v) => setTextStyle(engine, { fontSize: v }), sizeLabel);
  const lineInput = numberField(LINE_HEIGHT_FIELD, () => Number(textValue('lineHeight')), (v) => setTextStyle(engine, { lineHeight: v }), lineLabel);
  const fieldRow = el('div', 'qi-fields');
  const sizeBox = el('label', 'qi-field');
  sizeBox.append(sizeLabel, sizeInput);
  const lineBox = el('label', 'qi-field');
  lineBox.append(lineLabel, lineInput);
  fieldRow.append(sizeBox, lineBox);
  const styleRow = el('div', 'qi-buttons');
  const weightButtons = WEIGHTS.map((w) => {
    const button = el('button', 'qi-button', { type: 'button', 'data-weight': w.value });
    on(button, 'click', () => setTextStyle(engine, { fontWeight: w.value }));
    styleRow.append(button);
    return { button, w };
  });
  const italic = el('button', 'qi-button', { type: 'button', 'data-toggle': 'italic' });
  italic.innerHTML = iconSvg('italic');
  on(italic, 'click', () => setTextStyle(engine, { fontStyle: textValue('fontStyle') === 'italic' ? 'normal' : 'italic' }));
  const underline = el('button', 'qi-button', { type: 'button', 'data-toggle': 'underline' });
  underline.innerHTML = iconSvg('underline');
  on(underline, 'click', () => setTextStyle(engine, { underline: !textValue('underline') }));
  styleRow.append(italic, underline);
  const alignRow = el('div', 'qi-buttons');
  const alignButtons = ALIGNS.map((a) => {
    const button = el('button', 'qi-button', { type: 'button', 'data-align': a.value });
    button.innerHTML = iconSvg(a.icon);
    on(button, 'click', () => setTextStyle(engine, { textAlign: a.value }));
    alignRow.append(button);
    return { button, a };
  });
  text.section.append(fontSelect, fieldRow, styleRow, alignRow);

  root.append(heading, fill.section, color.section, brush.section, width.section, nodeText.section, text.section);
  container.append(root);

  const setField = (input: HTMLInputElement, value: number) => {
    if (document.activeElement !== input) input.value = String(value);
  };

  const refresh = () => {
    const model = inspectorModel(engine);
    headingIcon.innerHTML = iconSvg(model.icon);
    headingLabel.textContent = model.heading;
    fill.section.hidden = !model.fill;
    color.section.hidden = !model.color;
    brush.section.hidden = !model.brush;
    width.section.hidden = !model.width;
    nodeText.section.hidden = !model.nodeText;
    text.section.hidden = !model.font;

    const background = elementBackground(engine);
    if (background) {
      fill.title.textContent = t(background.role === 'textBg' ? 'inspect.textBg' : 'inspect.fill');
      fillReadout.textContent = readoutText(background.color);
      for (const { button, swatch } of fillButtons) {
        button.title = t(swatch.label);
        press(button, background.color === swatch.value);
      }
    }

    const outline = elementOutline(engine);
    const selected = engine.selectedObjects().filter((o) => engine.objectKind(o) !== 'magnet');
    let token: string | null;
    let value: string;
    if (outline) {
      token = outline.token;
      value = outline.color;
    } else if (selected.length > 0) {
      const tokens = common(selected.map((o) => String(driftpadFields(o).driftpadColorToken ?? '')));
      token = isColorToken(tokens) ? tokens : null;
      value = common(selected.map((o) => objectColor(engine, o)));
    } else {
      token = engine.style.colorToken;
      value = engine.style.color;
    }
    color.title.textContent = t(outline ? 'inspect.outline' : 'inspect.color');
    noOutline.hidden = !outline;
    noOutline.title = t('ui.transparent');
    press(noOutline, !!outline && outline.color === '');
    mode.textContent = t(token ? 'color.modeSmart' : 'color.modeFixed');
    for (const { button, token: tk } of tokenButtons) {
      const hex = tokenColor(tk, engine.colorContext);
      button.style.setProperty('--swatch', hex);
      button.title = `${t(`color.${tk}`)} ${hex.toUpperCase()}`;
      press(button, token === tk);
    }
    colorReadoutEl.textContent = readoutText(value);
    if (/^#[0-9a-f]{6}$/i.test(value) && document.activeElement !== colorCustom.input) colorCustom.input.value = value;

    brush.title.textContent = t('inspect.brush');
    for (const { button, kind, key } of brushButtons) {
      button.textContent = brushName(kind);
      button.title = `${brushName(kind)} (${key})`;
      press(button, engine.style.brushKind === kind);
    }

    width.title.textContent = t('inspect.width');
    width.title.title = t('ui.dragAdjust');
    const w = currentWidth();
    for (const { button, w: pw } of presetButtons) press(button, pw === w);
    setField(widthInput, w);

    nodeText.title.textContent = t('inspect.nodeText');
    const nodeValue = shapeTextColor(engine);
    nodeReadout.textContent = readoutText(nodeValue);
    for (const { button, token: tk } of nodeButtons) {
      const hex = tokenColor(tk, engine.colorContext);
      button.style.setProperty('--swatch', hex);
      button.title = `${t(`color.${tk}`)} ${hex.toUpperCase()}`;
      press(button, nodeValue === hex);
    }

    text.title.textContent = t('inspect.fontFamily');
    for (const { option, choice } of fontOptions) option.textContent = t(choice.label);
    fontSelect.value = String(textValue('fontFamily'));
    sizeLabel.textContent = t('inspect.fontSize');
    lineLabel.textContent = t('inspect.lineHeight');
    setField(sizeInput, Number(textValue('fontSize')));
    setField(lineInput, Number(textValue('lineHeight')));
    const weight = weightValue(textValue('fontWeight'));
    for (const { button, w: wt } of weightButtons) {
      button.textContent = t(wt.label);
      press(button, weight === wt.value);
    }
    italic.title = t('tool.italic');
    press(italic, textValue('fontStyle') === 'italic');
    underline.title = t('tool.underline');
    press(underline, !!textValue('underline'));
    const align = String(textValue('textAlign'));
    for (const { button, a } of alignButtons) {
      button.title = t(a.label);
      press(button, align === a.value);
    }
  };

  let queued = false;
  const schedule = () => {
    if (queued) return;
    queued = true;
    queueMicrotask(() => {
      queued = false;
      if (!signal.aborted) refresh();
    });
  };
  const canvas = engine.canvas;
  const offs = [
    canvas.on('selection:created', schedule), canvas.on('selection:updated', schedule), canvas.on('selection:cleared', schedule),
    canvas.on('object:modified', schedule), onStyleChange(engine, schedule), engine.onChange(schedule), onLanguageChange(schedule),
  ];
  on(window, 'driftpad:palette', schedule);
  on(window, 'driftpad:tool', schedule);
  refresh();

  return {
    element: root,
    refresh,
    dispose() {
      abort.abort();
      for (const off of offs) off();
      root.remove();
    },
  };
}
