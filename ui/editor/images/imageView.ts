/**
 * The element view of an image: the picture at its printed size from the image cache (a dashed
 * placeholder until it is loaded, or when it cannot be), the caption's lines below it, and, while
 * selected and editable, the controls for width, caption and removal. Built from DOM nodes;
 * caption and texts go in as text, never as markup.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorView, NodeView } from '@tiptap/pm/view';
import type { ResolvedProfile } from '../../screenplay/profiles';
import { imageMetrics, normalizeCaption } from '../../screenplay/images';
import { imageWidths } from '../../screenplay/contentSchema';
import { imageFieldsOf, type ImageFields } from '../schema/queries';
import { cacheEntry, loadImage, subscribeImage } from '../../documents/imageCache';
import type { StorageAdapter } from '../../shell/storageAdapter';
import { updateImage } from './commands';

export type ImageTexts = (key: 'alt' | 'placeholder' | 'controls' | 'width' | 'caption' | 'captionPlaceholder' | 'remove' | 'percent', value?: number) => string;

export interface ImageViewOptions {
  projectId: () => string;
  profile: () => Pick<ResolvedProfile, 'elements' | 'linesPerPage'>;
  storage: Pick<StorageAdapter, 'loadAsset'> | null;
  texts: ImageTexts;
  canEdit: () => boolean;
}

const element = <K extends keyof HTMLElementTagNameMap>(tag: K, className: string, parent?: HTMLElement): HTMLElementTagNameMap[K] => {
  const made = document.createElement(tag);
  made.className = className;
  parent?.append(made);
  return made;
};

export class ImageView implements NodeView {
  readonly dom: HTMLElement;
  private readonly picture: HTMLElement;
  private readonly captionLines: HTMLElement;
  private controls: HTMLElement | null = null;
  private node: PMNode;
  private fields: ImageFields | undefined;
  private stopImage: (() => void) | null = null;
  private watched = '';
  private selected = false;

  constructor(
    node: PMNode,
    private readonly view: EditorView,
    private readonly getPos: () => number | undefined,
    private readonly options: ImageViewOptions,
  ) {
    this.node = node;
    this.dom = element('div', 'qh-image');
    this.dom.dataset.element = 'image';
    this.dom.contentEditable = 'false';
    this.picture = element('div', 'qh-image-area', this.dom);
    this.picture.draggable = true;
    this.captionLines = element('div', 'qh-image-caption', this.dom);
    this.captionLines.setAttribute('aria-hidden', 'true');
    this.render();
  }

  update(node: PMNode): boolean {
    if (node.type !== this.node.type) return false;
    this.node = node;
    this.render();
    return true;
  }

  selectNode(): void {
    this.selected = true;
    this.dom.classList.add('ProseMirror-selectednode');
    this.renderControls();
  }

  deselectNode(): void {
    this.selected = false;
    this.dom.classList.remove('ProseMirror-selectednode');
    this.renderControls();
  }

  stopEvent(event: Event): boolean {
    return this.controls !== null && event.target instanceof Node && this.controls.contains(event.target);
  }

  ignoreMutation(): boolean {
    return true;
  }

  destroy(): void {
    this.stopImage?.();
  }

  /** Moves the focus into the controls; false when none are shown. */
  focusControls(): boolean {
    const first = this.controls?.querySelector<HTMLElement>('select, input, button');
    first?.focus();
    return first !== undefined && first !== null;
  }

  private render(): void {
    const { id } = this.node.attrs as { id?: unknown };
    if (typeof id === 'string') this.dom.dataset.id = id;
    this.fields = imageFieldsOf(this.node);
    const fields = this.fields;
    this.dom.dataset.width = fields === undefined ? '' : String(fields.width);
    if (fields === undefined) {
      this.watch('');
      this.dom.classList.add('qh-image-missing');
      this.picture.replaceChildren(this.placeholder());
      this.picture.style.height = '';
      this.captionLines.replaceChildren();
      this.renderControls();
      return;
    }
    this.dom.classList.remove('qh-image-missing');
    const metrics = imageMetrics(fields, this.options.profile());
    this.picture.style.height = `${metrics.rows * 1.2}em`;
    this.picture.setAttribute('role', 'img');
    this.picture.setAttribute('aria-label', fields.caption ?? this.options.texts('alt'));
    this.watch(fields.asset);
    const entry = cacheEntry(this.options.projectId(), fields.asset);
    if (entry?.state === 'ready') {
      const image = this.picture.querySelector('img') ?? document.createElement('img');
      image.alt = '';
      image.draggable = false;
      if (image.src !== entry.url) image.src = entry.url;
      image.style.width = `min(${metrics.width}ch, 100%)`;
      image.style.height = `${metrics.height * 1.2}em`;
      this.picture.replaceChildren(image);
    } else {
      this.picture.replaceChildren(this.placeholder(metrics.width));
    }
    this.captionLines.replaceChildren(
      ...metrics.caption.map((line) => {
        const row = document.createElement('div');
        row.textContent = line;
        return row;
      }),
    );
    this.renderControls();
  }

  private placeholder(width?: number): HTMLElement {
    const box = element('span', 'qh-image-placeholder');
    if (width !== undefined) box.style.width = `min(${width}ch, 100%)`;
    box.append(document.createTextNode(`▣ ${this.options.texts('placeholder')}`));
    return box;
  }

  private watch(asset: string): void {
    const key = asset === '' ? '' : `${this.options.projectId()}:${asset}`;
    if (key === this.watched) return;
    this.stopImage?.();
    this.stopImage = null;
    this.watched = key;
    const projectId = this.options.projectId();
    if (asset === '' || projectId === '' || this.options.storage === null) return;
    this.stopImage = subscribeImage(projectId, asset, () => this.render());
    loadImage(this.options.storage, projectId, asset);
  }

  private renderControls(): void {
    const show = this.selected && this.fields !== undefined && this.view.editable && this.options.canEdit();
    if (!show) {
      this.controls?.remove();
      this.controls = null;
      return;
    }
    const fields = this.fields!;
    if (this.controls === null) this.controls = this.buildControls();
    this.dom.append(this.controls);
    const select = this.controls.querySelector('select')!;
    select.value = String(fields.width);
    const input = this.controls.querySelector('input')!;
    if (document.activeElement !== input) input.value = fields.caption ?? '';
  }

  private buildControls(): HTMLElement {
    const { texts } = this.options;
    const group = element('div', 'qh-image-controls');
    group.setAttribute('role', 'group');
    group.setAttribute('aria-label', texts('controls'));
    const widthLabel = element('label', 'qh-image-field', group);
    widthLabel.append(document.createTextNode(texts('width')));
    const select = element('select', '', widthLabel);
    for (const width of imageWidths) {
      const option = document.createElement('option');
      option.value = String(width);
      option.textContent = texts('percent', width);
      select.append(option);
    }
    select.addEventListener('change', () => this.change({ width: Number(select.value) }));
    const captionLabel = element('label', 'qh-image-field qh-image-caption-field', group);
    captionLabel.append(document.createTextNode(texts('caption')));
    const input = element('input', '', captionLabel);
    input.type = 'text';
    input.maxLength = 300;
    input.placeholder = texts('captionPlaceholder');
    input.addEventListener('input', () => this.change({ caption: input.value.replace(/\r?\n/g, ' ') }));
    input.addEventListener('blur', () => {
      const clean = normalizeCaption(input.value);
      if (clean !== input.value) {
        input.value = clean;
        this.change({ caption: clean });
      }
    });
    const remove = element('button', 'qh-image-remove', group);
    remove.type = 'button';
    remove.textContent = texts('remove');
    remove.addEventListener('click', () => {
      const pos = this.getPos();
      if (pos === undefined) return;
      this.view.dispatch(this.view.state.tr.delete(pos, pos + this.node.nodeSize));
      this.view.focus();
    });
    group.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' || (event.key === 'Enter' && event.target === input)) {
        event.preventDefault();
        this.view.focus();
      }
    });
    return group;
  }

  private change(changes: { width?: number; caption?: string }): void {
    const pos = this.getPos();
    if (pos !== undefined) updateImage(pos, changes)(this.view.state, this.view.dispatch);
  }
}
