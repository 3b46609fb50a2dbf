/** Entry of the embedded interface: the start runs once, when the page's root element exists. */
import './shell/zodConfig';
import { startUserInterface } from './app/start';
import './shell/global.css';

void startUserInterface();
