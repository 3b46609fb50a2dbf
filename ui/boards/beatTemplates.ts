/**
 * The story structures a beat board can start from: columns with beats, each beat a title and one
 * sentence on what happens at that point, in German and English. The screenplay's language picks
 * the words; inserting a structure is one list of board edits.
 */
import { beatLimits, type BeatEdit } from '../documents/beatBoard';

type Words = { de: string; en: string };
type TemplateBeat = { title: Words; text: Words };
export type BeatTemplate = { key: BeatTemplateKey; columns: { title: Words; beats: TemplateBeat[] }[] };

export const beatTemplateKeys = ['threeActs', 'fifteenBeats', 'herosJourney', 'storyCircle', 'fiveActs'] as const;
export type BeatTemplateKey = (typeof beatTemplateKeys)[number];
export const defaultTemplate: BeatTemplateKey = 'threeActs';

const w = (de: string, en: string): Words => ({ de, en });
const beat = (title: Words, text: Words): TemplateBeat => ({ title, text });

export const beatTemplates: Record<BeatTemplateKey, BeatTemplate> = {
  threeActs: {
    key: 'threeActs',
    columns: [
      {
        title: w('Akt 1 · Aufbau', 'Act 1 · Setup'),
        beats: [
          beat(
            w('Ausgangslage', 'Status quo'),
            w(
              'Wer ist die Hauptfigur, was will sie, und wie sieht ihre Welt aus, bevor sich alles ändert?',
              'Who is the protagonist, what do they want, and what is their world like before it all changes?',
            ),
          ),
          beat(
            w('Auslösendes Ereignis', 'Inciting incident'),
            w('Ein Ereignis stört das Gleichgewicht und stellt die Hauptfigur vor eine Frage, der sie nicht ausweichen kann.', 'An event upsets the balance and confronts the protagonist with a question they cannot dodge.'),
          ),
          beat(
            w('Erster Wendepunkt', 'First turning point'),
            w('Die Hauptfigur trifft eine Entscheidung, hinter die sie nicht zurück kann, und die eigentliche Geschichte beginnt.', 'The protagonist makes a choice they cannot take back, and the real story begins.'),
          ),
        ],
      },
      {
        title: w('Akt 2 · Konfrontation', 'Act 2 · Confrontation'),
        beats: [
          beat(
            w('Wachsende Hindernisse', 'Rising obstacles'),
            w('Jeder Versuch, das Ziel zu erreichen, stößt auf größeren Widerstand und kostet mehr.', 'Every attempt to reach the goal meets stronger resistance and costs more.'),
          ),
          beat(
            w('Mittelpunkt', 'Midpoint'),
            w('Ein Sieg oder eine Enthüllung verändert den Blick auf das Ziel und erhöht den Einsatz.', 'A victory or a revelation changes how the goal looks and raises the stakes.'),
          ),
          beat(
            w('Zweiter Wendepunkt', 'Second turning point'),
            w('Der tiefste Rückschlag zwingt die Hauptfigur, es auf eine neue Art zu versuchen.', 'The worst setback forces the protagonist to try a new way.'),
          ),
        ],
      },
      {
        title: w('Akt 3 · Auflösung', 'Act 3 · Resolution'),
        beats: [
          beat(
            w('Höhepunkt', 'Climax'),
            w('Die Hauptfigur stellt sich der größten Probe, und der zentrale Konflikt entscheidet sich.', 'The protagonist faces the hardest test, and the central conflict is decided.'),
          ),
          beat(
            w('Auflösung', 'Resolution'),
            w('Wir sehen, was aus der Hauptfigur und ihrer Welt nach dem Konflikt geworden ist.', 'We see what has become of the protagonist and their world after the conflict.'),
          ),
        ],
      },
    ],
  },
  fifteenBeats: {
    key: 'fifteenBeats',
    columns: [
      {
        title: w('Akt 1', 'Act 1'),
        beats: [
          beat(w('Eröffnungsbild', 'Opening image'), w('Ein Bild zeigt Ton und Lage der Hauptfigur, bevor die Geschichte sie verändert.', 'One image shows the tone and the hero’s situation before the story changes them.')),
          beat(w('Thema', 'Theme stated'), w('Jemand spricht beiläufig aus, worum es in der Geschichte eigentlich geht.', 'Someone says in passing what the story is really about.')),
          beat(w('Aufbau', 'Setup'), w('Wir lernen die Welt, die Figuren und das kennen, was der Hauptfigur fehlt.', 'We meet the world, the characters and what the hero is missing.')),
          beat(w('Katalysator', 'Catalyst'), w('Eine Nachricht oder ein Ereignis reißt die Hauptfigur aus ihrem Alltag.', 'A piece of news or an event knocks the hero out of everyday life.')),
          beat(w('Zweifel', 'Debate'), w('Die Hauptfigur zögert und wägt ab, ob sie den neuen Weg gehen soll.', 'The hero hesitates and weighs whether to take the new road.')),
        ],
      },
      {
        title: w('Akt 2a', 'Act 2a'),
        beats: [
          beat(w('Schritt in den zweiten Akt', 'Break into two'), w('Die Hauptfigur entscheidet sich aktiv und betritt eine neue Welt.', 'The hero makes an active choice and steps into a new world.')),
          beat(w('B-Geschichte', 'B story'), w('Eine zweite Geschichte, oft eine Beziehung, trägt das Thema weiter.', 'A second story, often a relationship, carries the theme forward.')),
          beat(w('Spaß und Spiele', 'Fun and games'), w('Die Geschichte hält ihr Versprechen und zeigt, was die Prämisse zu bieten hat.', 'The story delivers on its promise and shows what the premise has to offer.')),
          beat(w('Mittelpunkt', 'Midpoint'), w('Ein falscher Sieg oder eine falsche Niederlage hebt den Einsatz und die Uhr beginnt zu ticken.', 'A false victory or false defeat raises the stakes and starts the clock.')),
        ],
      },
      {
        title: w('Akt 2b', 'Act 2b'),
        beats: [
          beat(w('Die Gegner rücken näher', 'Bad guys close in'), w('Äußerer Druck und innere Zweifel nehmen zu, das Team beginnt zu zerfallen.', 'Outside pressure and inner doubt grow, and the team starts to fall apart.')),
          beat(w('Alles ist verloren', 'All is lost'), w('Der schwerste Schlag trifft die Hauptfigur, und etwas Altes stirbt.', 'The hardest blow lands on the hero, and something old dies.')),
          beat(w('Dunkle Nacht der Seele', 'Dark night of the soul'), w('Die Hauptfigur verzweifelt, bevor sie die Einsicht findet, die sie weiterbringt.', 'The hero despairs before finding the insight that moves them on.')),
        ],
      },
      {
        title: w('Akt 3', 'Act 3'),
        beats: [
          beat(w('Schritt in den dritten Akt', 'Break into three'), w('Mit der neuen Einsicht fügen sich A- und B-Geschichte zu einem Plan.', 'With the new insight the A and B stories come together into a plan.')),
          beat(w('Finale', 'Finale'), w('Die Hauptfigur setzt das Gelernte ein und besiegt, was sie aufgehalten hat.', 'The hero puts what they learned to use and defeats what held them back.')),
          beat(w('Schlussbild', 'Final image'), w('Ein Gegenbild zum Anfang zeigt, wie sehr sich die Hauptfigur verändert hat.', 'A mirror of the opening image shows how much the hero has changed.')),
        ],
      },
    ],
  },
  herosJourney: {
    key: 'herosJourney',
    columns: [
      {
        title: w('Aufbruch', 'Departure'),
        beats: [
          beat(w('Gewohnte Welt', 'Ordinary world'), w('Wir sehen den Helden in seinem Alltag, mit dem, was ihm fehlt.', 'We see the hero in everyday life, with what they lack.')),
          beat(w('Ruf des Abenteuers', 'Call to adventure'), w('Eine Herausforderung oder ein Angebot lockt den Helden aus seiner Welt.', 'A challenge or an offer calls the hero out of their world.')),
          beat(w('Weigerung', 'Refusal of the call'), w('Angst oder Pflicht lassen den Helden zuerst zurückschrecken.', 'Fear or duty makes the hero shrink back at first.')),
          beat(w('Begegnung mit dem Mentor', 'Meeting the mentor'), w('Jemand gibt dem Helden Rat, Mut oder ein Werkzeug für den Weg.', 'Someone gives the hero advice, courage or a tool for the road.')),
          beat(w('Überschreiten der ersten Schwelle', 'Crossing the first threshold'), w('Der Held lässt die gewohnte Welt hinter sich und betritt die unbekannte.', 'The hero leaves the ordinary world behind and enters the unknown.')),
        ],
      },
      {
        title: w('Initiation', 'Initiation'),
        beats: [
          beat(w('Bewährungsproben, Verbündete, Feinde', 'Tests, allies, enemies'), w('Der Held lernt die Regeln der neuen Welt und erfährt, wem er trauen kann.', 'The hero learns the rules of the new world and who can be trusted.')),
          beat(w('Vordringen zur tiefsten Höhle', 'Approach to the inmost cave'), w('Der Held bereitet sich auf die größte Gefahr vor und nähert sich ihr.', 'The hero prepares for the greatest danger and draws near to it.')),
          beat(w('Entscheidende Prüfung', 'The ordeal'), w('Der Held stellt sich seiner größten Angst und übersteht einen symbolischen Tod.', 'The hero faces their deepest fear and survives a symbolic death.')),
          beat(w('Belohnung', 'Reward'), w('Der Held gewinnt, wofür er gekommen ist: einen Schatz, ein Wissen, eine Versöhnung.', 'The hero wins what they came for: a treasure, knowledge, a reconciliation.')),
        ],
      },
      {
        title: w('Rückkehr', 'Return'),
        beats: [
          beat(w('Der Rückweg', 'The road back'), w('Auf dem Weg nach Hause holen die Folgen der Prüfung den Helden ein.', 'On the way home the consequences of the ordeal catch up with the hero.')),
          beat(w('Auferstehung', 'Resurrection'), w('Eine letzte, schwerste Probe zeigt, dass der Held sich wirklich verwandelt hat.', 'A last and hardest test shows that the hero has truly changed.')),
          beat(w('Rückkehr mit dem Elixier', 'Return with the elixir'), w('Der Held kehrt heim und bringt etwas mit, das seine Welt besser macht.', 'The hero comes home bringing something that makes their world better.')),
        ],
      },
    ],
  },
  storyCircle: {
    key: 'storyCircle',
    columns: [
      {
        title: w('Die vertraute Welt', 'The familiar world'),
        beats: [
          beat(w('1 · Du', '1 · You'), w('Eine Figur ist an einem Ort, an dem sie sich auskennt.', 'A character is in a zone of comfort they know well.')),
          beat(w('2 · Bedürfnis', '2 · Need'), w('Die Figur will etwas, das sie dort nicht bekommt.', 'The character wants something they cannot get there.')),
        ],
      },
      {
        title: w('Die fremde Welt', 'The unfamiliar world'),
        beats: [
          beat(w('3 · Aufbruch', '3 · Go'), w('Die Figur betritt eine ungewohnte Lage, um es zu bekommen.', 'The character enters an unfamiliar situation to get it.')),
          beat(w('4 · Suche', '4 · Search'), w('Sie passt sich an, scheitert und sucht weiter.', 'They adapt, fail and keep searching.')),
          beat(w('5 · Fund', '5 · Find'), w('Sie findet, was sie wollte, oft anders als erwartet.', 'They find what they wanted, often not as they expected.')),
          beat(w('6 · Preis', '6 · Take'), w('Dafür zahlt sie einen hohen Preis.', 'They pay a heavy price for it.')),
        ],
      },
      {
        title: w('Zurück', 'Back'),
        beats: [
          beat(w('7 · Rückkehr', '7 · Return'), w('Die Figur kehrt in die vertraute Welt zurück.', 'The character returns to the familiar world.')),
          beat(w('8 · Veränderung', '8 · Change'), w('Sie ist nicht mehr dieselbe, und das zeigt sich.', 'They are no longer the same, and it shows.')),
        ],
      },
    ],
  },
  fiveActs: {
    key: 'fiveActs',
    columns: [
      {
        title: w('Akt 1 · Exposition', 'Act 1 · Exposition'),
        beats: [
          beat(w('Einleitung', 'Introduction'), w('Ort, Zeit, Figuren und die Spannungen zwischen ihnen werden eingeführt.', 'Place, time, characters and the tensions between them are introduced.')),
          beat(w('Erregendes Moment', 'Inciting moment'), w('Eine Tat oder ein Entschluss setzt den Konflikt in Gang.', 'A deed or a decision sets the conflict in motion.')),
        ],
      },
      {
        title: w('Akt 2 · Steigende Handlung', 'Act 2 · Rising action'),
        beats: [beat(w('Steigerung', 'Complication'), w('Die Gegenkräfte wachsen, und die Lage verwickelt sich immer mehr.', 'The opposing forces grow, and the situation gets ever more tangled.'))],
      },
      {
        title: w('Akt 3 · Höhepunkt', 'Act 3 · Climax'),
        beats: [beat(w('Höhepunkt und Umschwung', 'Climax and reversal'), w('Der Konflikt erreicht seinen Gipfel, und das Glück der Hauptfigur wendet sich.', 'The conflict peaks, and the protagonist’s fortune turns.'))],
      },
      {
        title: w('Akt 4 · Fallende Handlung', 'Act 4 · Falling action'),
        beats: [
          beat(w('Fallende Handlung', 'Falling action'), w('Die Folgen des Umschwungs treiben auf das Ende zu.', 'The consequences of the reversal drive towards the end.')),
          beat(w('Retardierendes Moment', 'Final suspense'), w('Ein letzter Aufschub lässt hoffen, dass es doch noch anders ausgeht.', 'A last delay raises hope that it may still end differently.')),
        ],
      },
      {
        title: w('Akt 5 · Katastrophe', 'Act 5 · Catastrophe'),
        beats: [beat(w('Katastrophe oder Lösung', 'Catastrophe or resolution'), w('Der Konflikt wird endgültig entschieden, im Untergang oder in der Lösung.', 'The conflict is settled for good, in downfall or in resolution.'))],
      },
    ],
  },
};

export const templateSize = (template: BeatTemplate) => ({
  columns: template.columns.length,
  beats: template.columns.reduce((sum, column) => sum + column.beats.length, 0),
});

/** Whether the board has room for the template's columns. */
export const templateFits = (existingColumns: number, template: BeatTemplate) => existingColumns + template.columns.length <= beatLimits.columns;

/** The edits that append the template behind the existing columns, in the screenplay's language. */
export function templateEdits(template: BeatTemplate, language: string, newId: () => string): BeatEdit[] {
  const pick = (words: Words) => (language === 'de' ? words.de : words.en);
  const edits: BeatEdit[] = [];
  for (const column of template.columns) {
    const columnId = newId();
    edits.push({ kind: 'addColumn', id: columnId, title: pick(column.title) });
    for (const item of column.beats) {
      edits.push({ kind: 'addBeat', id: newId(), column: columnId, fields: { title: pick(item.title), text: pick(item.text), color: null } });
    }
  }
  return edits;
}
