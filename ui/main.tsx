/** Entry of the embedded interface: the start runs once, when the page's root element exists. */
import './shell/app/zodConfig';
import { startUserInterface } from './shell/app/start';
import './shell/global.css';

void startUserInterface();
