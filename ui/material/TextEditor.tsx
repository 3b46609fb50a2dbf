/**
 * The rich-text editor of one project text, bound to its body in the project document. Its undo
 * history is the shared document's (the binding's), not the editor's own.
 */
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { EditorContent, useEditor, useEditorState, type Editor } from '@tiptap/react';
import StarterKit from '@tiptap/starter-kit';
import Collaboration from '@tiptap/extension-collaboration';
import { Placeholder } from '@tiptap/extensions';
import {
  ArrowClockwise,
  ArrowCounterClockwise,
  ListBullets,
  ListNumbers,
  Minus,
  Quotes,
  TextB,
  TextItalic,
  TextUnderline,
} from '@phosphor-icons/react';
import type * as Y from 'yjs';
import { IconButton, IconToggle, Select } from '../shell/controls';
import styles from './Material.module.css';

type Block = 'paragraph' | 'h1' | 'h2' | 'h3';

function Toolbar({ editor, canEdit }: { editor: Editor; canEdit: boolean }) {
  const { t } = useTranslation();
  const state = useEditorState({
    editor,
    selector: ({ editor: current }) => ({
      block: (current.isActive('heading', { level: 1 }) ? 'h1' : current.isActive('heading', { level: 2 }) ? 'h2' : current.isActive('heading', { level: 3 }) ? 'h3' : 'paragraph') as Block,
      bold: current.isActive('bold'),
      italic: current.isActive('italic'),
      underline: current.isActive('underline'),
      bulletList: current.isActive('bulletList'),
      orderedList: current.isActive('orderedList'),
      quote: current.isActive('blockquote'),
      canUndo: current.can().undo(),
      canRedo: current.can().redo(),
    }),
  });
  const chain = () => editor.chain().focus();
  const setBlock = (block: Block) => {
    if (block === 'paragraph') chain().setParagraph().run();
    else chain().setHeading({ level: Number(block.slice(1)) as 1 | 2 | 3 }).run();
  };
  const off = !canEdit;
  return (
    <div role="toolbar" aria-label={t('material.texts.toolbar.label')} className={styles.toolbar}>
      <Select<Block>
        label={t('material.texts.toolbar.block')}
        hideLabel
        variant="quiet"
        value={state.block}
        isDisabled={off}
        onChange={setBlock}
        options={[
          { value: 'paragraph', label: t('material.texts.toolbar.paragraph') },
          ...[1, 2, 3].map((level) => ({ value: `h${level}` as Block, label: t('material.texts.toolbar.heading', { level }) })),
        ]}
      />
      <IconToggle icon={<TextB size={16} aria-hidden="true" />} label={t('material.texts.toolbar.bold')} shortcutLabel="Ctrl+B" isSelected={state.bold} isDisabled={off} onChange={() => chain().toggleBold().run()} />
      <IconToggle icon={<TextItalic size={16} aria-hidden="true" />} label={t('material.texts.toolbar.italic')} shortcutLabel="Ctrl+I" isSelected={state.italic} isDisabled={off} onChange={() => chain().toggleItalic().run()} />
      <IconToggle icon={<TextUnderline size={16} aria-hidden="true" />} label={t('material.texts.toolbar.underline')} shortcutLabel="Ctrl+U" isSelected={state.underline} isDisabled={off} onChange={() => chain().toggleUnderline().run()} />
      <IconToggle icon={<ListBullets size={16} aria-hidden="true" />} label={t('material.texts.toolbar.bulletList')} isSelected={state.bulletList} isDisabled={off} onChange={() => chain().toggleBulletList().run()} />
      <IconToggle icon={<ListNumbers size={16} aria-hidden="true" />} label={t('material.texts.toolbar.orderedList')} isSelected={state.orderedList} isDisabled={off} onChange={() => chain().toggleOrderedList().run()} />
      <IconToggle icon={<Quotes size={16} aria-hidden="true" />} label={t('material.texts.toolbar.quote')} isSelected={state.quote} isDisabled={off} onChange={() => chain().toggleBlockquote().run()} />
      <IconButton icon={<Minus size={16} aria-hidden="true" />} label={t('material.texts.toolbar.rule')} isDisabled={off} onPress={() => chain().setHorizontalRule().run()} />
      <IconButton icon={<ArrowCounterClockwise size={16} aria-hidden="true" />} label={t('material.texts.toolbar.undo')} shortcutLabel="Ctrl+Z" isDisabled={off || !state.canUndo} onPress={() => chain().undo().run()} />
      <IconButton icon={<ArrowClockwise size={16} aria-hidden="true" />} label={t('material.texts.toolbar.redo')} shortcutLabel="Ctrl+Y" isDisabled={off || !state.canRedo} onPress={() => chain().redo().run()} />
    </div>
  );
}

export function TextEditor({
  body,
  placeholder,
  canEdit,
  label,
  onEditor,
}: {
  body: Y.XmlFragment;
  placeholder: string;
  canEdit: boolean;
  label: string;
  onEditor: (editor: Editor | null) => void;
}) {
  const editor = useEditor(
    {
      extensions: [
        StarterKit.configure({ code: false, codeBlock: false, link: false, undoRedo: false }),
        Collaboration.configure({ fragment: body }),
        Placeholder.configure({ placeholder }),
      ],
      editable: canEdit,
      editorProps: { attributes: { class: styles.prose ?? '', 'aria-label': label, 'aria-multiline': 'true', role: 'textbox' } },
    },
    [body, placeholder],
  );

  useEffect(() => {
    editor.setEditable(canEdit);
  }, [editor, canEdit]);
  useEffect(() => {
    onEditor(editor);
    return () => onEditor(null);
  }, [editor, onEditor]);

  return (
    <div className={styles.textEditor}>
      <Toolbar editor={editor} canEdit={canEdit} />
      <EditorContent editor={editor} className={styles.editorBody} />
    </div>
  );
}
