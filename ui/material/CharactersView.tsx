/**
 * Every character of the project with its profile: the cast's names, then the further names
 * found in the scenes, then profiles typed in by hand; the detail shows statistics, the fields,
 * the gender, relations, photos and the scenes where the character appears.
 */
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Plus, X } from '@phosphor-icons/react';
import { useNamedScripts } from '../documents/projectScripts';
import { useDocSelector } from '../documents/projectDoc';
import { aggregateCast, type CastRole } from '../screenplay/cast';
import { MenuTrigger } from 'react-aria-components';
import { Button, IconButton, Menu, MenuItem, MenuPopover, Select } from '../shell/controls';
import { useDateLocale } from '../shell/controls/useDateLocale';
import { useProjectAccess } from '../cloud/useProjectAccess';
import { MoodboardImage } from './moodboardPictures';
import { PhotoStrip } from './PhotoStrip';
import { genders, observeGenders, readGenders, roleKey, setGender, type Gender, type RoleProfile, type RoleTextField } from './roles';
import { useRoleProfiles } from './useRoleProfiles';
import type { MaterialProject } from './useMaterialProject';
import styles from './Material.module.css';

type SceneRef = { documentId: string; sceneId: string; shown: string };
type Character = { name: string; cast: CastRole | null; profile: RoleProfile | null; scenes: SceneRef[] };

const firstColumn: RoleTextField[] = ['description', 'traits', 'backstory'];
const secondColumn: RoleTextField[] = ['goal', 'arc', 'notes'];

export type CharactersViewProps = {
  projectId: string;
  project: MaterialProject;
  /** The role selected first, when the list holds it. */
  initialRole?: string | null;
};

export function CharactersView({ projectId, project, initialRole = null }: CharactersViewProps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const locale = useDateLocale();
  const { canEdit } = useProjectAccess();
  const { scripts } = useNamedScripts(project.structure);
  const roles = useRoleProfiles(projectId);
  const genderMap = useDocSelector(roles.doc, readGenders, observeGenders);
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<string | null>(initialRole);
  const [newName, setNewName] = useState('');
  const [relationTo, setRelationTo] = useState<string | null>(null);

  const characters = useMemo<Character[]>(() => {
    const cast = aggregateCast(scripts.map((script) => ({ documentId: script.documentId, index: script.index })));
    const byName = new Map<string, Character>();
    const entry = (name: string) => {
      let found = byName.get(name);
      if (!found) {
        found = { name, cast: null, profile: roles.profiles?.get(name) ?? null, scenes: [] };
        byName.set(name, found);
      }
      return found;
    };
    for (const role of cast) entry(role.name).cast = role;
    for (const script of scripts) {
      for (const scene of script.index.scenes) {
        const shown = script.mark ? `${script.mark}.${scene.number}` : scene.number;
        for (const name of scene.characters) entry(name).scenes.push({ documentId: script.documentId, sceneId: scene.id, shown });
      }
    }
    for (const name of [...(roles.profiles?.keys() ?? [])].sort(new Intl.Collator(locale).compare)) entry(name);
    return [...byName.values()];
  }, [scripts, roles.profiles, locale]);

  const needle = query.trim().toLocaleLowerCase(locale);
  const matches = needle === '' ? characters : characters.filter((c) => c.name.toLocaleLowerCase(locale).includes(needle) || (c.profile?.actor ?? '').toLocaleLowerCase(locale).includes(needle));
  const selected = matches.find((c) => c.name === chosen) ?? matches[0] ?? null;

  const addProfile = () => {
    const key = roleKey(newName, locale);
    if (key === '') return;
    roles.add(key);
    setChosen(key);
    setNewName('');
  };

  const facts = (c: Character) => c.profile?.actor.trim() || (c.cast ? t('material.characters.scenes', { count: c.cast.sceneCount }) : t('folder.profile.silent'));

  if (roles.error !== null) return <p role="alert" className={styles.notice}>{roles.error}</p>;
  if (roles.profiles === null) return <p className={styles.notice}>{t('material.loading')}</p>;

  return (
    <div className={styles.masterDetail}>
      <aside className={styles.list} aria-label={t('material.tabs.characters')}>
        <div className={styles.listHeader}>
          <h2 className={styles.heading}>{t('material.tabs.characters')}</h2>
          <span className={styles.entryFacts}>{t('material.characters.count', { count: characters.length })}</span>
        </div>
        <input className={styles.plainInput} type="search" aria-label={t('material.characters.search')} placeholder={t('material.characters.search')} value={query} onChange={(event) => setQuery(event.target.value)} />
        {matches.length === 0 ? (
          <p className={styles.muted}>{t(needle === '' ? 'material.characters.empty' : 'material.characters.noMatch')}</p>
        ) : (
          <ul role="listbox" aria-label={t('material.tabs.characters')} className={styles.entries}>
            {matches.map((c) => (
              <li key={c.name} role="option" aria-selected={c.name === selected?.name} tabIndex={c.name === selected?.name ? 0 : -1} className={styles.entry} onClick={() => setChosen(c.name)}>
                {c.profile?.photos[0] ? <MoodboardImage pictures={{ projectId }} asset={c.profile.photos[0]} className={styles.portrait} /> : <span className={styles.portrait} aria-hidden="true" />}
                <span className={styles.entryText}>
                  <span className={styles.entryName}>{c.name}</span>
                  <span className={styles.entryFacts}>{facts(c)}</span>
                </span>
              </li>
            ))}
          </ul>
        )}
        <div className={styles.row}>
          <input
            className={styles.plainInput}
            aria-label={t('material.characters.newName')}
            placeholder={t('material.characters.newName')}
            value={newName}
            maxLength={120}
            disabled={!canEdit}
            onChange={(event) => setNewName(event.target.value)}
            onKeyDown={(event) => event.key === 'Enter' && addProfile()}
          />
          <IconButton icon={<Plus size={16} aria-hidden="true" />} label={t('material.characters.add')} isDisabled={!canEdit || newName.trim() === ''} onPress={addProfile} />
        </div>
      </aside>
      <section className={styles.detail}>
        {selected && (
          <CharacterDetail
            key={selected.name}
            projectId={projectId}
            character={selected}
            others={characters.filter((c) => c.name !== selected.name).map((c) => c.name)}
            gender={genderMap?.get(selected.name) ?? null}
            canEdit={canEdit}
            relationTo={relationTo}
            onRelationTo={setRelationTo}
            roles={roles}
            onGender={(gender) => roles.doc && setGender(roles.doc, selected.name, gender)}
            scriptNames={new Map(scripts.map((script) => [script.documentId, script.name]))}
            onOpenTuner={(documentId) => void navigate(`/project/${encodeURIComponent(projectId)}/${encodeURIComponent(documentId)}?tuner=${encodeURIComponent(selected.name)}`)}
            onOpenScene={(scene) => void navigate(`/project/${encodeURIComponent(projectId)}/${encodeURIComponent(scene.documentId)}?scene=${encodeURIComponent(scene.sceneId)}`)}
          />
        )}
      </section>
    </div>
  );
}

function CharacterDetail({
  projectId,
  character,
  others,
  gender,
  canEdit,
  relationTo,
  onRelationTo,
  roles,
  onGender,
  onOpenScene,
  onOpenTuner,
  scriptNames,
}: {
  onOpenTuner: (documentId: string) => void;
  scriptNames: ReadonlyMap<string, string>;
  projectId: string;
  character: Character;
  others: string[];
  gender: Gender | null;
  canEdit: boolean;
  relationTo: string | null;
  onRelationTo: (name: string | null) => void;
  roles: ReturnType<typeof useRoleProfiles>;
  onGender: (gender: Gender | null) => void;
  onOpenScene: (scene: SceneRef) => void;
}) {
  const { t } = useTranslation();
  const profile = character.profile;
  const name = character.name;
  const value = (field: RoleTextField) => profile?.[field] ?? '';
  const stats = character.cast
    ? [
        t('material.characters.scenes', { count: character.cast.sceneCount }),
        t('folder.profile.cues', { count: character.cast.cueCount }),
        t('folder.profile.words', { count: character.cast.dialogueWords }),
      ].join(' · ')
    : [t('folder.profile.silent'), ...(character.scenes.length > 0 ? [t('material.characters.scenes', { count: new Set(character.scenes.map((s) => s.sceneId)).size })] : [])].join(' · ');
  const area = (field: RoleTextField) => (
    <label key={field} className={styles.area}>
      {t(`material.characters.fields.${field}`)}
      <textarea
        value={value(field)}
        readOnly={!canEdit}
        placeholder={t(`material.characters.placeholders.${field}`)}
        onChange={(event) => roles.setField(name, field, event.target.value)}
        rows={3}
      />
    </label>
  );
  const relations = profile?.relations ?? [];
  const speaksIn = (character.cast?.appearances ?? []).flatMap((appearance) => {
    const scriptName = scriptNames.get(appearance.documentId);
    return scriptName === undefined ? [] : [{ documentId: appearance.documentId, name: scriptName }];
  });
  const target = relationTo !== null && others.includes(relationTo) ? relationTo : (others[0] ?? null);

  return (
    <div className={styles.column}>
      <div className={styles.row} style={{ alignItems: 'center' }}>
        {profile?.photos[0] ? <MoodboardImage pictures={{ projectId }} asset={profile.photos[0]} className={styles.portraitLarge} /> : <span className={styles.portraitLarge} aria-hidden="true" />}
        <div>
          <h2 className={styles.heading}>{name}</h2>
          <p className={styles.muted}>{stats}</p>
          {speaksIn.length > 0 && <p className={styles.muted}>{t('folder.profile.speaksIn', { list: speaksIn.map((entry) => entry.name).join(', ') })}</p>}
          {speaksIn.length === 1 && (
            <Button size="sm" onPress={() => onOpenTuner(speaksIn[0]!.documentId)}>
              {t('material.characters.tuner')}
            </Button>
          )}
          {speaksIn.length > 1 && (
            <MenuTrigger>
              <Button size="sm">{t('material.characters.tuner')}</Button>
              <MenuPopover placement="bottom start">
                <Menu aria-label={t('material.characters.tuner')} onAction={(key) => onOpenTuner(String(key))}>
                  {speaksIn.map((entry) => (
                    <MenuItem key={entry.documentId} id={entry.documentId} label={t('material.characters.tunerIn', { name: entry.name })} />
                  ))}
                </Menu>
              </MenuPopover>
            </MenuTrigger>
          )}
        </div>
      </div>
      <div className={styles.row}>
        {(['age', 'actor'] as const).map((field) => (
          <label key={field} className={styles.field}>
            {t(`material.characters.fields.${field}`)}
            <input className={styles.plainInput} value={value(field)} maxLength={120} readOnly={!canEdit} onChange={(event) => roles.setField(name, field, event.target.value)} />
          </label>
        ))}
        <Select<Gender | 'unstated'>
          label={t('material.characters.gender')}
          value={gender ?? 'unstated'}
          isDisabled={!canEdit}
          onChange={(next) => onGender(next === 'unstated' ? null : next)}
          options={[...genders, 'unstated' as const].map((entry) => ({ value: entry, label: t(`material.characters.genders.${entry}`) }))}
        />
      </div>
      <div className={styles.columns}>
        <div className={styles.column}>{firstColumn.map(area)}</div>
        <div className={styles.column}>{secondColumn.map(area)}</div>
      </div>
      <h3 className={styles.sectionTitle}>{t('material.characters.relations')}</h3>
      {relations.map((relation, at) => (
        <div key={at} className={styles.row} style={{ alignItems: 'center' }}>
          <strong>{relation.name}</strong>
          <input
            className={styles.plainInput}
            aria-label={`${t('material.characters.relations')}: ${relation.name}`}
            placeholder={t('material.characters.relationPlaceholder')}
            value={relation.relation}
            maxLength={200}
            readOnly={!canEdit}
            onChange={(event) => roles.setRelations(name, relations.map((entry, i) => (i === at ? { ...entry, relation: event.target.value } : entry)))}
          />
          <IconButton icon={<X size={14} aria-hidden="true" />} label={t('material.characters.removeRelation', { name: relation.name })} isDisabled={!canEdit} onPress={() => roles.setRelations(name, relations.filter((_, i) => i !== at))} />
        </div>
      ))}
      {others.length > 0 && target !== null && (
        <div className={styles.row}>
          <Select<string> label={t('material.characters.relationWith')} value={target} isDisabled={!canEdit} onChange={onRelationTo} options={others.map((other) => ({ value: other, label: other }))} />
          <Button size="sm" isDisabled={!canEdit} onPress={() => roles.setRelations(name, [...relations, { name: target, relation: '' }])}>
            {t('material.characters.addRelation')}
          </Button>
        </div>
      )}
      <h3 className={styles.sectionTitle}>{t('material.characters.photos')}</h3>
      <PhotoStrip projectId={projectId} label={t('material.characters.photos')} ids={profile?.photos ?? []} canEdit={canEdit} onChange={(ids) => roles.setPhotos(name, ids)} />
      <h3 className={styles.sectionTitle}>{t('material.characters.inScenes')}</h3>
      {character.scenes.length === 0 ? (
        <p className={styles.muted}>{t('material.characters.unused')}</p>
      ) : (
        <div className={styles.chips}>
          {character.scenes.map((scene) => (
            <Button key={`${scene.documentId}/${scene.sceneId}`} size="sm" variant="ghost" onPress={() => onOpenScene(scene)}>
              {scene.shown}
            </Button>
          ))}
        </div>
      )}
      {!character.cast && character.scenes.length === 0 && profile && canEdit && (
        <div>
          <Button variant="danger" size="sm" onPress={() => roles.remove(name)}>
            {t('folder.profile.remove')}
          </Button>
        </div>
      )}
    </div>
  );
}
