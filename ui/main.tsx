/** Entry of the embedded interface: the start runs once, when the page's root element exists. */
import './app/zodConfig';
import { startUserInterface } from './app/start';
import './shell/global.css';

void startUserInterface();
